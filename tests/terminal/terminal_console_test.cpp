// The terminal console on a pseudo-terminal: the test holds the terminal's
// other side, types into it and reads what the console sends, and hands the
// console its own environment and a clock that moves only when told.
#include "terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korva::terminal {
namespace {

using namespace std::chrono_literals;
using TimePoint = TerminalSurroundings::TimePoint;

class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    // The pair starts at exactly the PC screen's size, so a test meets the too-small notice only
    // after it shrinks the terminal itself.
    size.ws_row = pc::kRows;
    size.ws_col = pc::kColumns;
    ASSERT_EQ(openpty(&terminal_side_, &program_side_, nullptr, nullptr, &size),
              0);
    // Read before a console exists, since opening one changes these modes; the give-back test
    // compares against this copy.
    ASSERT_EQ(tcgetattr(program_side_, &modes_before_), 0);
  }

  void TearDown() override {
    // The console goes first: its destructor still writes to program_side_ and restores the modes
    // there, so both descriptors have to be open at that point.
    console_.reset();
    close_terminal_side();
    close(program_side_);
  }

  void open_console() {
    std::string why_not;
    console_ = TerminalConsole::open(surroundings(program_side_), why_not);
    ASSERT_NE(console_, nullptr) << why_not;
  }

  // Both callbacks capture the fixture, so a change to now_ is seen at the console's next look at
  // the clock. The pointer returned for a variable points into environment_ and holds only until
  // that entry is changed or removed.
  TerminalSurroundings surroundings(int fd) {
    return {.input_fd = fd,
            .output_fd = fd,
            .environment = [this](const char* name) -> const char* {
              const auto found = environment_.find(name);
              return found == environment_.end() ? nullptr
                                                 : found->second.c_str();
            },
            .clock = [this] { return now_; }};
  }

  void type(const std::string& bytes) const {
    ASSERT_EQ(write(terminal_side_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // What the console has sent, read until the terminal side stays quiet for
  // `quiet`.
  std::string sent(std::chrono::milliseconds quiet = 200ms) const {
    std::string bytes;
    pollfd output{terminal_side_, POLLIN, 0};
    // poll returns 0 once `quiet` passes without output, which ends the loop; a call therefore
    // takes at least that long in real time, even when nothing was sent.
    while (poll(&output, 1, static_cast<int>(quiet.count())) > 0) {
      char buffer[4096];
      const ssize_t count = read(terminal_side_, buffer, sizeof buffer);
      // After a hang-up poll reports the descriptor ready at once and read fails; without this
      // exit the loop would spin.
      if (count <= 0) {
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  // Sends what is on the screen: a wait whose deadline has passed flushes
  // and returns.
  void show() const { console_->wait_for_key_until(console_->clock_ms()); }

  // The next `count` key bytes, waiting for each.
  std::vector<pc::Byte> keys(std::size_t count) const {
    std::vector<pc::Byte> bytes;
    while (bytes.size() < count && !console_->has_ended()) {
      console_->wait_for_key();
      while (const auto byte = console_->take_waiting_key()) {
        bytes.push_back(byte->code);
      }
    }
    return bytes;
  }

  void write_text(const std::string& text) const {
    for (const char c : text) {
      console_->put_byte(static_cast<pc::Byte>(c));
    }
  }

  void resize_to(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(terminal_side_, TIOCSWINSZ, &size), 0);
    // The pseudo-terminal is not this process's controlling terminal, so
    // the kernel tells nobody here; a terminal emulator's window would.
    raise(SIGWINCH);
  }

  void close_terminal_side() {
    if (terminal_side_ >= 0) {
      close(terminal_side_);
      // Marks the descriptor as closed, so TearDown does not close the same number again after a
      // test has hung up itself.
      terminal_side_ = -1;
    }
  }

  int terminal_side_ = -1;
  int program_side_ = -1;
  termios modes_before_{};
  // std::less<> lets find take the console's const char* name directly, without building a
  // std::string for each lookup.
  std::map<std::string, std::string, std::less<>> environment_{
      {"TERM", "xterm"}, {"LANG", "C.UTF-8"}};
  // 1000 h after the epoch is 3,600,000,000 ms, more than a signed 32-bit integer holds, so
  // clock_ms() has to carry a wider value.
  TimePoint now_ = TimePoint{} + 1000h;
  std::unique_ptr<TerminalConsole> console_;
};

TEST_F(PtyConsole, TypedBytesComeOutAsPcKeys) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<pc::Byte> pc_key;
  };
  const std::vector<Case> cases = {
      {"letter", "a", {'a'}},
      {"Enter", "\r", {0x0D}},
      {"Up in application mode", "\x1bOA", {0x00, 0x48}},
      {"Up in normal mode", "\x1b[A", {0x00, 0x48}},
      {"F1", "\x1bOP", {0x00, 0x3B}},
      {"F7", "\x1b[18~", {0x00, 0x41}},
      {"UTF-8 letter as code page 437", "\xc3\xa9", {0x82}},
      {"UTF-8 without a glyph, refused, then a letter",
       "\xe2\x82\xac"
       "b",
       {0x00, 'b'}},
  };
  open_console();
  for (const Case& key : cases) {
    type(key.typed);
    EXPECT_EQ(keys(key.pc_key.size()), key.pc_key) << key.name;
  }
  EXPECT_EQ(console_->take_waiting_key(), std::nullopt);
}

TEST_F(PtyConsole, ALoneEscapeIsSettledOnTheClockItIsGiven) {
  open_console();
  type("\x1b");
  // Real time passes, well past the wait for the rest of a sequence, but
  // the console's own clock moves only a millisecond a look.
  for (int look = 0; look < 10; ++look) {
    std::this_thread::sleep_for(20ms);
    now_ += 1ms;
    EXPECT_EQ(console_->take_waiting_key(), std::nullopt) << look;
  }
  now_ += 100ms;
  EXPECT_EQ(console_->take_waiting_key(), pc::KeyByte{0x1B});
  EXPECT_EQ(console_->clock_ms(),
            std::chrono::duration_cast<std::chrono::milliseconds>(
                now_.time_since_epoch())
                .count());
}

TEST_F(PtyConsole, SendsTheScreenThenOnlyWhatChangedAndGivesTheTerminalBack) {
  open_console();
  write_text("HELLO");
  show();
  const std::string first = sent();
  // Cursor keys in application mode, xterm's keypad in normal mode, the
  // cursor shown, then the whole screen.
  EXPECT_EQ(first.rfind("\x1b[?1h\x1b>\x1b[?25h", 0), 0u) << first;
  EXPECT_NE(first.find("HELLO"), std::string::npos) << first;

  // Back at the top left, J overwrites the H of HELLO, so one cell differs from what the terminal
  // already shows. The 20-byte limit leaves room for cursor movement and the letter but not for a
  // redrawn screen.
  console_->set_cursor({0, 0});
  write_text("J");
  show();
  const std::string change = sent();
  EXPECT_NE(change.find('J'), std::string::npos) << change;
  EXPECT_EQ(change.find("ELLO"), std::string::npos) << change;
  EXPECT_LT(change.size(), 20u) << change;

  // The modes belong to the terminal and not to a descriptor, so the test can read through
  // program_side_ what the console has set.
  termios raw{};
  ASSERT_EQ(tcgetattr(program_side_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);

  console_.reset();
  const std::string last = sent();
  // Attributes off, cursor keys back to normal mode, keypad back to normal mode. These must be the
  // very last bytes, so that nothing sent later can undo them.
  const std::string give_back = "\x1b[0m\x1b[?1l\x1b>";
  // Stops the test here when too little was sent; the unsigned subtraction below would otherwise
  // wrap around.
  ASSERT_GE(last.size(), give_back.size());
  EXPECT_EQ(last.substr(last.size() - give_back.size()), give_back);
  termios after{};
  ASSERT_EQ(tcgetattr(program_side_, &after), 0);
  EXPECT_EQ(after.c_lflag, modes_before_.c_lflag);
  EXPECT_EQ(after.c_iflag, modes_before_.c_iflag);
  EXPECT_EQ(after.c_oflag, modes_before_.c_oflag);
}

TEST_F(PtyConsole, RingsTheBellAndShowsEveryByteOfAGlyphAsItsGlyph) {
  open_console();
  show();
  sent();
  console_->put_glyph(0x08);
  console_->ring_bell();
  show();
  const std::string change = sent();
  EXPECT_NE(change.find('\a'), std::string::npos) << change;
  EXPECT_NE(change.find("\u25D8"), std::string::npos) << change;
  EXPECT_EQ(console_->cursor(), (pc::CursorPosition{0, 1}));
}

TEST_F(PtyConsole, ReadsItsSettingsFromTheEnvironmentItIsGiven) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> environment;
    std::string start_modes;
    std::string horizontal_line;  // how the glyph C4h goes out
  };
  // The rows vary one influence at a time: TMUX turns the keypad sequence from ESC > into ESC =,
  // and the locale decides whether C4h goes out as U+2500 in UTF-8 (E2h 94h 80h) or as a plain
  // hyphen.
  const std::vector<Case> cases = {
      {"xterm, UTF-8",
       {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}},
       "\x1b[?1h\x1b>",
       "\xe2\x94\x80"},
      {"xterm under tmux: keypad in application mode",
       {{"TERM", "xterm"}, {"TMUX", "/tmp/s,1,0"}, {"LC_ALL", "C.UTF-8"}},
       "\x1b[?1h\x1b=",
       "\xe2\x94\x80"},
      {"no UTF-8 locale: ASCII stand-ins",
       {{"TERM", "xterm"}, {"LANG", "C"}},
       "\x1b[?1h\x1b>",
       "-"},
      {"LC_ALL wins over LANG",
       {{"TERM", "xterm"}, {"LC_ALL", "C"}, {"LANG", "C.UTF-8"}},
       "\x1b[?1h\x1b>",
       "-"},
  };
  for (const Case& row : cases) {
    environment_ = row.environment;
    open_console();
    console_->put_byte(0xC4);
    show();
    const std::string bytes = sent();
    EXPECT_EQ(bytes.rfind(row.start_modes, 0), 0u) << row.name;
    EXPECT_NE(bytes.find(row.horizontal_line), std::string::npos) << row.name;
    console_.reset();
    // Discards the bytes of the closing console. Left unread, they would come before the next
    // row's start modes, which are expected at position 0.
    sent(50ms);
  }
}

TEST_F(PtyConsole, WritesWithoutAWaitOnlyWhenTheGivenClockSaysTheyAreDue) {
  // Texts without runs of one character, which xterm's REP would shorten.
  const auto text_of = [](std::string_view cycle) {
    std::string text;
    while (text.size() < 100) {
      text += cycle;
    }
    return text;
  };
  open_console();
  write_text(text_of("0123456789"));
  EXPECT_EQ(sent(), "");
  now_ += 31ms;
  write_text(text_of("abcdefghij"));
  const std::string bytes = sent();
  EXPECT_NE(bytes.find("0123456789"), std::string::npos) << bytes;
}

TEST_F(PtyConsole, ATerminalTooSmallGetsANoticeAndItsKeysAreDropped) {
  open_console();
  write_text("HELLO");
  show();
  sent();

  resize_to(60, 20);
  // The signal by itself draws nothing; the wait inside show() gives the console its chance to
  // notice the new size.
  show();
  const std::string notice = sent();
  EXPECT_NE(notice.find("this terminal is 60 x 20"), std::string::npos)
      << notice;
  EXPECT_EQ(notice.find("HELLO"), std::string::npos) << notice;
  // Typed while the notice is up. The real pause lets the byte reach the program side, so the
  // empty answer below means the key was dropped and not merely late.
  type("a");
  std::this_thread::sleep_for(50ms);
  now_ += 2ms;
  EXPECT_EQ(console_->take_waiting_key(), std::nullopt);

  // The text was kept while it could not be shown, so HELLO returns without being written again;
  // the dropped key does not return with it.
  resize_to(80, 25);
  show();
  EXPECT_NE(sent().find("HELLO"), std::string::npos);
  EXPECT_EQ(console_->take_waiting_key(), std::nullopt);
}

// While the terminal is too small, the keys that the program says leave
// where it waits are kept, an extended one with both its bytes, and the
// notice names them; every other key is dropped, also an extended key or a
// typed character of another code.
TEST_F(PtyConsole, ATerminalTooSmallKeepsOnlyTheLeavingKeys) {
  open_console();
  const pc::Byte kLeaving[] = {65};
  console_->set_leaving_keys(kLeaving, "F7 leaves");
  resize_to(60, 20);
  show();
  EXPECT_NE(sent().find("or larger; F7 leaves."), std::string::npos);
  // F8, "b", F7, an e with an acute accent, a euro sign, "A", Up.
  type(
      "\x1b[19~b\x1b[18~\xc3\xa9\xe2\x82\xac"
      "A\x1b[A");
  EXPECT_EQ(keys(3), (std::vector<pc::Byte>{0, 65, 'A'}));
  now_ += 2ms;
  EXPECT_EQ(console_->take_waiting_key(), std::nullopt);

  // Where the program waits with no leaving key, the notice names none.
  console_->set_leaving_keys({}, {});
  show();
  const std::string notice = sent();
  EXPECT_NE(notice.find("or larger."), std::string::npos) << notice;
  EXPECT_EQ(notice.find("F7"), std::string::npos) << notice;
}

TEST_F(PtyConsole, EndsWhenTheTerminalHangsUp) {
  open_console();
  show();
  sent();
  close_terminal_side();
  // With the terminal side closed no key can ever arrive, so this wait has to return on the
  // hang-up instead of blocking the test.
  console_->wait_for_key();
  EXPECT_TRUE(console_->has_ended());
  EXPECT_EQ(console_->take_waiting_key(), std::nullopt);
}

TEST_F(PtyConsole, RefusesInputOrOutputThatIsNoTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  TerminalSurroundings on_pipe = surroundings(program_side_);
  // Only the input is swapped for a pipe; the output remains a real terminal, so the refusal must
  // come from the input check.
  on_pipe.input_fd = pipe_fds[0];
  std::string why_not;
  EXPECT_EQ(TerminalConsole::open(std::move(on_pipe), why_not), nullptr);
  EXPECT_EQ(why_not,
            "standard input is not a terminal; Korva runs in a terminal");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace korva::terminal
