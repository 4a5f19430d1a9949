#include "wrapper/ending_signal_policy.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include "host/ending_signals.h"

namespace korva::wrapper {

namespace {

using host::ending_signals;

// A SIGPIPE that korva's own write to a closed pipe raised, or a SIGXFSZ
// of one past the file size limit: the write has failed (EPIPE, EFBIG), and
// that is all it means. One sent from outside ends korva as any other
// ending signal does.
bool is_own_write_failure(int number, int sender, int code) {
  // Linux reports the signal of a failed write as SI_USER from the writing process itself, so the
  // sender's pid tells it from one that another process sent.
  return (number == SIGPIPE || number == SIGXFSZ) && code == SI_USER &&
         sender == getpid();
}

}  // namespace

sigset_t ending_signals_not_ignored() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : ending_signals()) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      sigaddset(&ending, number);
    }
  }
  return ending;
}

HeldSignals::HeldSignals(const sigset_t& ending,
                         std::initializer_list<int> more)
    : held_(ending) {
  for (const int number : more) {
    sigaddset(&held_, number);
  }
  sigprocmask(SIG_BLOCK, &held_, &mask_before_);
  fd_ = host::UniqueFd(signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
}

HeldSignals::~HeldSignals() {
  fd_ = host::UniqueFd(-1);  // closed before the signals are let through
  sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

int HeldSignals::take() {
  signalfd_siginfo info{};
  while (fd_.is_open() &&
         ::read(fd_.get(), &info, sizeof info) == sizeof info) {
    const int number = static_cast<int>(info.ssi_signo);
    if (!is_own_write_failure(number, static_cast<int>(info.ssi_pid),
                              info.ssi_code)) {
      return number;
    }
  }
  return 0;
}

void pass_on(int number, pid_t child, bool is_job) {
  if (is_job) {
    // The negative number names a process group, so a job's child must lead a group whose id is
    // its own pid.
    kill(-child, number);
    kill(-child, SIGCONT);
  } else {
    kill(getpgrp() == getpid() ? 0 : child, number);
  }
}

int take_pending_ending_signal(const sigset_t& ending) {
  const timespec no_wait{};
  siginfo_t info{};
  for (;;) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    sigset_t waiting;
    sigandset(&waiting, &ending, &pending);
    if (sigisemptyset(&waiting) == 1) {
      return 0;
    }
    const int number = sigtimedwait(&waiting, &info, &no_wait);
    if (number <= 0) {
      return 0;
    }
    if (!is_own_write_failure(number, info.si_pid, info.si_code)) {
      return number;
    }
  }
}

void let_late_signals_act(const sigset_t& mask_at_start) {
  sigset_t write_failures;
  sigemptyset(&write_failures);
  sigaddset(&write_failures, SIGPIPE);
  sigaddset(&write_failures, SIGXFSZ);
  const timespec no_wait{};
  siginfo_t info{};
  int sent_from_outside = 0;
  for (int number = sigtimedwait(&write_failures, &info, &no_wait); number > 0;
       number = sigtimedwait(&write_failures, &info, &no_wait)) {
    if (!is_own_write_failure(number, info.si_pid, info.si_code)) {
      // Taking the signal has removed it from the pending set, so it is remembered here and raised
      // again under the restored mask.
      sent_from_outside = number;
    }
  }
  sigprocmask(SIG_SETMASK, &mask_at_start, nullptr);
  if (sent_from_outside != 0) {
    raise(sent_from_outside);
  }
}

void end_by(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  // If the signal is still blocked, it stays pending here and takes its default action at the
  // unblocking below.
  raise(number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + number);  // a signal that does not end a process
}

}  // namespace korva::wrapper
