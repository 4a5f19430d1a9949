// The guards of what belongs to the whole process: the file mode mask,
// SIGCHLD's action and the signal mask, each put back as it was when the
// guard ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "host/child_signal_guard.h"
#include "host/signal_block.h"
#include "host/umask_guard.h"

namespace korva::host {
namespace {

// The mask of the test program, put back after each test.
class ProcessGuardsTest : public testing::Test {
 protected:
  void SetUp() override { mask_ = ::umask(022); }
  void TearDown() override { ::umask(mask_); }

 private:
  mode_t mask_ = 0;
};

TEST_F(ProcessGuardsTest, UmaskGuardSetsTheMaskForItsScopeOnly) {
  {
    const UmaskGuard guard(077);
    EXPECT_EQ(guard.previous(), 022);
    EXPECT_EQ(current_umask(), 077);
  }
  EXPECT_EQ(current_umask(), 022);
  EXPECT_EQ(current_umask(), 022);  // reading it changes nothing
}

TEST_F(ProcessGuardsTest, ChildSignalGuardPutsBackTheActionBefore) {
  for (const auto before : {SIG_IGN, SIG_DFL}) {
    struct sigaction action {};
    action.sa_handler = before;
    sigemptyset(&action.sa_mask);
    struct sigaction test_program_action {};
    ASSERT_EQ(sigaction(SIGCHLD, &action, &test_program_action), 0);
    {
      const ChildSignalGuard guard;
      struct sigaction during {};
      sigaction(SIGCHLD, nullptr, &during);
      EXPECT_EQ(during.sa_handler, SIG_DFL);
    }
    struct sigaction after {};
    sigaction(SIGCHLD, &test_program_action, &after);
    EXPECT_EQ(after.sa_handler, before);
  }
}

// Blocked for the scope, and only what was blocked before afterwards; a
// signal blocked already stays blocked. SIGTTOU for the terminal's hand-over.
TEST_F(ProcessGuardsTest, SignalBlockPutsBackTheMaskBefore) {
  const auto blocked = [](int number) {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, number) == 1;
  };
  const SignalBlock outer(just_signal(SIGUSR1));
  {
    const SignalBlock inner(just_signal(SIGUSR2));
    EXPECT_TRUE(blocked(SIGUSR1));
    EXPECT_TRUE(blocked(SIGUSR2));
    EXPECT_EQ(sigismember(&inner.before(), SIGUSR1), 1);
    EXPECT_EQ(sigismember(&inner.before(), SIGUSR2), 0);
    {
      const SignalBlock again(just_signal(SIGUSR1));
      const TerminalHandOver hand_over;
      EXPECT_TRUE(blocked(SIGTTOU));
    }
    EXPECT_TRUE(blocked(SIGUSR1));
    EXPECT_FALSE(blocked(SIGTTOU));
  }
  EXPECT_TRUE(blocked(SIGUSR1));
  EXPECT_FALSE(blocked(SIGUSR2));
}

}  // namespace
}  // namespace korva::host
