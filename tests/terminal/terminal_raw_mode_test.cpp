/*
 * Holds a pseudo-terminal in raw mode through a guard object and checks the modes from outside
 * with tcgetattr. The fixture records the modes before a guard exists; the guard must set raw
 * mode, set it again after a disturbance, and put the recorded modes back when its scope ends. A
 * pipe shows that a descriptor without terminal modes leaves the guard not raw.
 */
#include "terminal/terminal_raw_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

namespace korva::terminal {
namespace {

bool is_raw_termios(const termios& modes) {
  // No line editing, echo, signal keys or extended input processing. With VMIN 1 and VTIME 0
  // below, a read blocks until at least one byte is there.
  constexpr tcflag_t kKeyModes = ICANON | ECHO | ISIG | IEXTEN;
  return (modes.c_lflag & kKeyModes) == 0 &&
         (modes.c_iflag & (IXON | ICRNL)) == 0 &&
         (modes.c_oflag & OPOST) == 0 && modes.c_cc[VMIN] == 1 &&
         modes.c_cc[VTIME] == 0;
}

bool same_modes(const termios& a, const termios& b) {
  // Compares the flag words and the two read settings; other control characters and line speeds
  // are left out.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class RawModeOverAPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        openpty(&terminal_side_, &program_side_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(program_side_, &before_), 0);
    // If the terminal began raw, setting and restoring raw mode would look alike and the tests
    // would prove nothing.
    ASSERT_FALSE(is_raw_termios(before_));
  }
  void TearDown() override {
    close(terminal_side_);
    close(program_side_);
  }
  termios now() const {
    termios modes{};
    EXPECT_EQ(tcgetattr(program_side_, &modes), 0);
    return modes;
  }

  int terminal_side_ = -1;
  int program_side_ = -1;
  termios before_{};
};

// Both ways of holding it, the console's (modes read by the caller) and
// PAUSE's (modes read by the guard), give the same raw mode and restore
// what was there.
TEST_F(RawModeOverAPty, HoldsTheTerminalRawAndRestoresItsModes) {
  for (const bool reads_its_own_modes : {false, true}) {
    SCOPED_TRACE(reads_its_own_modes ? "modes read by the guard"
                                     : "modes given");
    {
      // The optional lets one scope build the guard by either constructor; leaving the block
      // destroys it, which must happen before the restored modes are compared.
      std::optional<RawModeGuard> guard;
      if (reads_its_own_modes) {
        guard.emplace(program_side_);
      } else {
        guard.emplace(program_side_, before_);
      }
      EXPECT_TRUE(guard->is_raw());
      EXPECT_TRUE(is_raw_termios(now()));
      // Something else changes the modes; reapply sets raw mode again.
      ASSERT_EQ(tcsetattr(program_side_, TCSANOW, &before_), 0);
      guard->reapply();
      EXPECT_TRUE(is_raw_termios(now()));
    }
    EXPECT_TRUE(same_modes(now(), before_));
  }
}

TEST(RawMode, LeavesWhatIsNoTerminalAlone) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    // The inner block ends the guard while the pipe is still open.
    const RawModeGuard guard(pipe_ends[0]);
    EXPECT_FALSE(guard.is_raw());
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace korva::terminal
