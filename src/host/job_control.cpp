// The jobs: the terminal handed over and taken back with SIGTTOU held
// (signal_block.h), a stopped job met by korva stopping as a whole, and
// each ending signal that comes while korva waits passed on to the job.
#include "host/job_control.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "host/child_signal_guard.h"
#include "host/crash_cleanup.h"
#include "host/signal_block.h"

namespace korva::host {

namespace {

// The job after_job looks for when none started: no group has that number.
constexpr pid_t kNoJob = 0;

// Makes `group` the terminal's foreground group; nothing without a terminal.
void give_terminal(int terminal, pid_t group) {
  if (terminal >= 0) {
    const TerminalHandOver hand_over;
    tcsetpgrp(terminal, group);
  }
}

// Drops a SIGCONT that is waiting: the next one then tells that korva was
// stopped and has been continued.
void forget_continue() {
  const sigset_t just_this = just_signal(SIGCONT);
  const timespec no_wait{};
  while (sigtimedwait(&just_this, nullptr, &no_wait) == SIGCONT) {
  }
}

// Whether a SIGCONT has come since forget_continue, taking it.
bool take_continue() {
  const sigset_t just_this = just_signal(SIGCONT);
  const timespec no_wait{};
  return sigtimedwait(&just_this, nullptr, &no_wait) == SIGCONT;
}

// Passes each ending signal that has arrived on to the child (once: korva's
// own copy of one sent to its group comes back); the last one goes to
// `ending_signal`. Whether any came.
bool pass_on_arrived(pid_t child, bool is_job, HeldSignals& held,
                     int& ending_signal, sigset_t& passed_on) {
  bool has_arrived = false;
  for (int number = held.take(); number != 0; number = held.take()) {
    if (number == SIGCHLD || number == SIGCONT ||
        sigismember(&passed_on, number) == 1) {
      continue;
    }
    has_arrived = true;
    ending_signal = number;
    sigaddset(&passed_on, number);
    pass_on(number, child, is_job);
  }
  return has_arrived;
}

}  // namespace

JobControl::JobControl(bool is_login_shell) {
  termios mode{};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) {
    normal_mode_ = mode;
    on_crash_restore_terminal(STDIN_FILENO, mode);
    // Only korva's controlling terminal has a foreground group to hand on.
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    korva_group_ = getpgrp();
    if (foreground == korva_group_) {
      terminal_ = STDIN_FILENO;
    } else if (foreground > 0) {
      is_background_ = true;
    }
  }
  struct sigaction stop_action {};
  sigaction(SIGTSTP, nullptr, &stop_action);
  may_stop_itself_ = terminal_ >= 0 && !is_login_shell &&
                     getsid(0) != getpid() && stop_action.sa_handler == SIG_DFL;
}

// Whether korva's own group is the terminal's foreground group now.
bool JobControl::holds_terminal() const {
  return terminal_ >= 0 && tcgetpgrp(terminal_) == korva_group_;
}

// Takes the terminal back from `job` when it still has it, or keeps it
// where korva's group has it; leaves it alone where another group has been
// given it (the shell above, after "bg" or "kill %1").
bool JobControl::take_terminal_from(pid_t job) {
  if (terminal_ < 0) {
    return false;
  }
  const pid_t foreground = tcgetpgrp(terminal_);
  if (foreground != job && foreground != korva_group_) {
    return false;
  }
  give_terminal(terminal_, korva_group_);
  restore_terminal_mode();
  return true;
}

// Stops korva's group as a job of the shell above stops, until that shell
// continues it. False where the stop did not happen (korva may not stop, or
// the kernel drops it in a group no shell would ever continue).
bool JobControl::stop_until_continued() const {
  if (!may_stop_itself_) {
    return false;
  }
  forget_continue();
  kill(0, SIGTSTP);
  return take_continue();
}

// Gives the terminal to `job` with the mode it had when it stopped.
void JobControl::give_terminal_to_job(pid_t job) {
  give_terminal(terminal_, job);
  if (job_mode_) {
    const TerminalHandOver hand_over;
    tcsetattr(terminal_, TCSADRAIN, &*job_mode_);
  }
  is_job_in_background_ = false;
}

// The job has stopped: korva takes the terminal back if the job had it
// (Ctrl-Z), or wants it while in the background (the job read it after
// "bg"), and then stops itself. Once korva is continued in the foreground,
// it gives the terminal back to the job and continues it; continued in the
// background, the job goes on there without the terminal, as after "bg".
// Where korva cannot stop, the job is simply continued. An ending signal
// that came meanwhile is passed on, and the job then ends.
void JobControl::on_job_stopped(pid_t job, HeldSignals& held,
                                int& ending_signal, sigset_t& passed_on) {
  termios mode{};
  const bool job_had_terminal = terminal_ >= 0 && tcgetpgrp(terminal_) == job &&
                                tcgetattr(terminal_, &mode) == 0;
  if (job_had_terminal) {
    job_mode_ = mode;
    take_terminal_from(job);
  }
  const bool has_stopped =
      (job_had_terminal || !holds_terminal()) && stop_until_continued();
  if (pass_on_arrived(job, true, held, ending_signal, passed_on)) {
    return;
  }
  if (holds_terminal()) {
    give_terminal_to_job(job);
  } else if (!has_stopped && !job_had_terminal && terminal_ >= 0) {
    // Stopped for want of the terminal while korva could not stop (its
    // group orphaned in the background): continued, the job would only
    // stop again at once, over and over. It waits for an ending signal.
    return;
  } else {
    is_job_in_background_ = terminal_ >= 0;
  }
  kill(-job, SIGCONT);
}

// After a job has ended: korva takes the terminal back for what comes next.
// Where it runs in the background (continued with "bg"), it first stops
// until it is brought to the foreground, as a job that wants the terminal
// does; ending, it leaves the terminal alone.
void JobControl::after_job(pid_t job, HeldSignals& held, int& ending_signal) {
  while (ending_signal == 0 && terminal_ >= 0 && !holds_terminal() &&
         tcgetpgrp(terminal_) != job && stop_until_continued()) {
    for (int number = held.take(); number != 0; number = held.take()) {
      if (number != SIGCHLD && number != SIGCONT) {
        ending_signal = number;
      }
    }
  }
  take_terminal_from(job);
}

void JobControl::restore_terminal_mode() {
  // The modes of a terminal that belongs to another job are that job's.
  if (normal_mode_ && (terminal_ < 0 || holds_terminal())) {
    const TerminalHandOver hand_over;
    tcsetattr(STDIN_FILENO, TCSANOW, &*normal_mode_);
  }
}

// Waits for the child `pid`, passing on to it each ending signal that korva
// receives meanwhile.
int JobControl::wait_for_child(pid_t pid, bool is_job, HeldSignals& held,
                               int& ending_signal) {
  // Without a signalfd, nothing would wake the wait: block in waitpid.
  const int options = (held.fd() < 0 ? 0 : WNOHANG) | (is_job ? WUNTRACED : 0);
  sigset_t passed_on;
  sigemptyset(&passed_on);
  for (;;) {
    int status = 0;
    const pid_t waited = waitpid(pid, &status, options);
    if (waited == pid && WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    if (waited == pid && WIFSIGNALED(status)) {
      return 128 + WTERMSIG(status);
    }
    if (waited == pid && WIFSTOPPED(status)) {
      on_job_stopped(pid, held, ending_signal, passed_on);
      continue;
    }
    if (waited < 0 && errno != EINTR) {
      return kCannotStart;
    }
    // A shell's "fg" of a job that runs hands it the terminal without a
    // signal: while the job goes on in the background, korva looks now and
    // then whether its group has been given the terminal, and then hands it
    // on to the job.
    constexpr int kForegroundLookMs = 100;
    const int wait_ms = is_job_in_background_ ? kForegroundLookMs : -1;
    pollfd signals{held.fd(), POLLIN, 0};
    if (poll(&signals, 1, wait_ms) < 0 && errno != EINTR) {
      return kCannotStart;
    }
    pass_on_arrived(pid, is_job, held, ending_signal, passed_on);
    if (is_job_in_background_ && ending_signal == 0 && holds_terminal()) {
      give_terminal_to_job(pid);
    }
  }
}

int JobControl::run(
    ChildStart& start, const sigset_t& mask, HeldSignals& held,
    int& ending_signal,
    const std::function<void(const SystemError&)>& tell_start_failure) {
  // An ignored SIGCHLD would never tell the wait that the child has ended.
  const ChildSignalGuard child_signal;
  start.mask = mask;
  // A job is handed the terminal only while korva's group holds it: it is
  // never taken from whoever has it.
  start.terminal = start.has_own_group && holds_terminal() ? terminal_ : -1;
  job_mode_.reset();
  is_job_in_background_ = false;

  int exit_code = kCannotStart;
  const OrSystemError<pid_t> started = start_child(start);
  if (const pid_t* pid = std::get_if<pid_t>(&started)) {
    const CrashChild crash_child(*pid, start.has_own_group);
    exit_code = wait_for_child(*pid, start.has_own_group, held, ending_signal);
    if (start.has_own_group) {
      after_job(*pid, held, ending_signal);
    }
  } else {
    const SystemError& failure = std::get<SystemError>(started);
    tell_start_failure(failure);
    exit_code = failure.step == kEnterDirectoryStep ? kCannotEnterDirectory
                                                    : kCannotStart;
    if (start.has_own_group) {
      // The terminal may have gone to the group of the child that failed.
      if (start.terminal >= 0) {
        give_terminal(terminal_, korva_group_);
      }
      after_job(kNoJob, held, ending_signal);
    }
  }
  return exit_code;
}

}  // namespace korva::host
