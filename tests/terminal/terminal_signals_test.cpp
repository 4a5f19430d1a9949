// The signal guard: flags set by signals and read once, one guard at a
// time, and the actions found before it put back when it goes.
#include "terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

}  // namespace
}  // namespace korva::terminal
