// The ending signals blocked while the hold lives and read one at a time
// from a signalfd; as the hold ends, the mask before put back, so that one
// that came after the last wait takes its action then, and the SIGPIPE or
// SIGXFSZ of a failed write of korva's own dropped first.
#include "host/ending_signal_policy.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include "host/ending_signals.h"

namespace korva::host {

namespace {

// A SIGPIPE that korva's own write to a closed pipe raised, or a SIGXFSZ
// of one past the file size limit: the write has failed (EPIPE, EFBIG), and
// that is all it means. One sent from outside ends korva as any other
// ending signal does.
bool is_own_write_failure(int number, int sender, int code) {
  return (number == SIGPIPE || number == SIGXFSZ) && code == SI_USER &&
         sender == getpid();
}

// Once the runner has let go of everything: puts `mask_at_start` back, so
// that an ending signal that came after the last wait takes its action now.
// The SIGPIPE or SIGXFSZ of a failed write of korva's own is dropped first.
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
      sent_from_outside = number;
    }
  }
  sigprocmask(SIG_SETMASK, &mask_at_start, nullptr);
  if (sent_from_outside != 0) {
    raise(sent_from_outside);
  }
}

// `signals` and `more`.
sigset_t with_more(const sigset_t& signals, std::initializer_list<int> more) {
  sigset_t all = signals;
  for (const int number : more) {
    sigaddset(&all, number);
  }
  return all;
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

EndingSignalHold::EndingSignalHold() : ending_(ending_signals_not_ignored()) {
  sigprocmask(SIG_BLOCK, &ending_, &mask_at_start_);
}

EndingSignalHold::~EndingSignalHold() { let_late_signals_act(mask_at_start_); }

HeldSignals::HeldSignals(const sigset_t& ending,
                         std::initializer_list<int> more)
    : held_(with_more(ending, more)),
      block_(held_),
      fd_(signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK)) {}

HeldSignals::~HeldSignals() = default;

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

UniqueFd watch_held_signals(const sigset_t& ending) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  sigset_t watched;
  sigemptyset(&watched);
  for (int number = 1; number < SIGRTMIN; ++number) {
    if (sigismember(&ending, number) == 1 &&
        sigismember(&blocked, number) == 1) {
      sigaddset(&watched, number);
    }
  }
  return UniqueFd(signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
}

void pass_on(int number, pid_t child, bool is_job) {
  if (is_job) {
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

void end_by(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);
  const sigset_t just_this = just_signal(number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + number);  // a signal that does not end a process
}

}  // namespace korva::host
