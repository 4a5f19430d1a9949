// The ending signals held back: blocked while a hold lives and let through
// after, taken one by one from the signalfd, a failed write's own SIGPIPE
// dropped, and a watch that sees a held signal without taking it.
#include "host/ending_signal_policy.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "host/signal_block.h"

namespace korva::host {
namespace {

bool is_blocked(int number) {
  const sigset_t mask = current_signal_mask();
  return sigismember(&mask, number) == 1;
}

bool is_pending(int number) {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, number) == 1;
}

// Ready to read within a moment.
bool is_ready(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return poll(&watched, 1, 0) == 1;
}

TEST(HeldSignals, HoldsTheSignalsForItsLifeAndGivesEachThatCame) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGUSR1);
  {
    HeldSignals held(ending, {SIGUSR2});
    EXPECT_TRUE(is_blocked(SIGUSR1));
    EXPECT_TRUE(is_blocked(SIGUSR2));
    ASSERT_GE(held.fd(), 0);
    EXPECT_EQ(held.take(), 0);
    kill(getpid(), SIGUSR2);
    EXPECT_TRUE(is_ready(held.fd()));
    EXPECT_EQ(held.take(), SIGUSR2);
    EXPECT_EQ(held.take(), 0);
  }
  EXPECT_FALSE(is_blocked(SIGUSR1));
  EXPECT_FALSE(is_blocked(SIGUSR2));
}

// A SIGPIPE of this process's own failed write is that write's failure
// alone; one sent by another process would end korva.
TEST(HeldSignals, DropsTheSigpipeOfAnOwnWrite) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGPIPE);
  HeldSignals held(ending, {});
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  close(ends[1]);
  EXPECT_EQ(held.take(), 0);
}

TEST(WatchHeldSignals, SeesAHeldSignalAndLeavesItPending) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGUSR1);
  sigaddset(&ending, SIGUSR2);
  const SignalBlock held(just_signal(SIGUSR1));  // SIGUSR2 is not held
  const UniqueFd watch = watch_held_signals(ending);
  ASSERT_TRUE(watch.is_open());
  EXPECT_FALSE(is_ready(watch.get()));
  kill(getpid(), SIGUSR1);
  EXPECT_TRUE(is_ready(watch.get()));
  EXPECT_TRUE(is_pending(SIGUSR1));
  // Taken here, so that it does not act once the block ends.
  const sigset_t just_this = just_signal(SIGUSR1);
  const timespec no_wait{};
  EXPECT_EQ(sigtimedwait(&just_this, nullptr, &no_wait), SIGUSR1);
}

// What was ignored at the start stays ignored, and is not held.
TEST(EndingSignalsNotIgnored, LeaveOutWhatWasIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  sigaction(SIGHUP, &ignore, &before);
  const sigset_t ending = ending_signals_not_ignored();
  sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(sigismember(&ending, SIGHUP), 0);
  EXPECT_EQ(sigismember(&ending, SIGTERM), 1);
}

}  // namespace
}  // namespace korva::host
