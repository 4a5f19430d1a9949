// The signal guard: flags set by signals and read once, one guard at a
// time, the actions found before it put back when it goes, and a crash that
// gives the terminal back.
#include "terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/stack_overflow.h"

namespace korva::terminal {
namespace {

struct sigaction action_of(int number) {
  // A null new action makes sigaction report the current one without changing it.
  struct sigaction now {};
  sigaction(number, nullptr, &now);
  return now;
}

TEST(SignalGuard, SetsFlagsThatAreReadOnce) {
  SignalGuard guard(STDIN_FILENO, STDOUT_FILENO, termios{}, "");
  EXPECT_FALSE(guard.has_flags());
  // Signals raised here arrive before raise returns, so the flags can be checked straight away
  // without waiting.
  raise(SIGWINCH);
  raise(SIGCONT);
  EXPECT_TRUE(guard.has_flags());
  EXPECT_TRUE(guard.take_resized());
  EXPECT_FALSE(guard.take_resized());
  EXPECT_TRUE(guard.take_continued());
  EXPECT_FALSE(guard.take_continued());
  EXPECT_FALSE(guard.has_flags());
  EXPECT_EQ(guard.ending_signal(), 0);
  // Without the guard's handler this would end the test process. Unlike the two flags above, the
  // ending signal is still there after being read, which keeps has_flags() true.
  raise(SIGTERM);
  EXPECT_EQ(guard.ending_signal(), SIGTERM);
  EXPECT_TRUE(guard.has_flags());
}

TEST(SignalGuard, PutsBackTheActionsFoundAndClearsItsFlags) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  // Ignoring SIGHUP first gives the guard an action that is neither the default nor its own, so
  // its return can be recognised.
  sigaction(SIGHUP, &ignore, &before);
  {
    EXPECT_FALSE(SignalGuard::is_in_use());
    SignalGuard guard(STDIN_FILENO, STDOUT_FILENO, termios{}, "");
    EXPECT_TRUE(SignalGuard::is_in_use());
    EXPECT_NE(action_of(SIGHUP).sa_handler, SIG_IGN);
    raise(SIGHUP);
    EXPECT_EQ(guard.ending_signal(), SIGHUP);
  }
  EXPECT_FALSE(SignalGuard::is_in_use());
  EXPECT_EQ(action_of(SIGHUP).sa_handler, SIG_IGN);
  // A new guard starts without the SIGHUP its predecessor received.
  SignalGuard next(STDIN_FILENO, STDOUT_FILENO, termios{}, "");
  EXPECT_EQ(next.ending_signal(), 0);
  sigaction(SIGHUP, &before, nullptr);
}

// The real-time signals end the menu as SIGTERM does; a crash, even one that
// leaves no stack (the handler has one of its own), gives the terminal back
// and ends the program by the crash signal itself. AddressSanitizer keeps
// SIGSEGV for its own report: there only SIGABRT is tried.
TEST(SignalGuard, EndsOnARealTimeSignalAndGivesTheTerminalBackOnACrash) {
  {
    SignalGuard guard(STDIN_FILENO, STDOUT_FILENO, termios{}, "");
    raise(SIGRTMIN);
    EXPECT_EQ(guard.ending_signal(), SIGRTMIN);
  }
#if defined(__SANITIZE_ADDRESS__)
  const bool can_overflow = false;
#else
  const bool can_overflow = true;
#endif
  for (const int number : {SIGSEGV, SIGSYS}) {
    if (number == SIGSEGV && !can_overflow) {
      continue;
    }
    SCOPED_TRACE(number);
    int given_back[2];
    ASSERT_EQ(pipe(given_back), 0);
    const pid_t menu = fork();
    ASSERT_GE(menu, 0);
    if (menu == 0) {
      close(given_back[0]);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      static constexpr char kGiveBack[] = "given back";
      const SignalGuard guard(-1, given_back[1], termios{}, kGiveBack);
      if (number == SIGSEGV) {
        test_support::overflow_the_stack();
      }
      raise(number);
      _exit(0);
    }
    close(given_back[1]);
    char text[32] = {};
    const ssize_t count = read(given_back[0], text, sizeof text - 1);
    close(given_back[0]);
    int status = 0;
    ASSERT_EQ(waitpid(menu, &status, 0), menu);
    EXPECT_EQ(std::string(text, count > 0 ? count : 0), "given back");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), number);
  }
}

}  // namespace
}  // namespace korva::terminal
