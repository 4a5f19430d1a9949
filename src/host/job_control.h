// Each shell command is a job, as a job-control shell runs one: a process
// group of its own that is the terminal's foreground group while it runs,
// so that Ctrl-C and the quit key reach it and never whoever started korva.
// korva hands the terminal on only while its own group holds it. Ctrl-Z in
// a command stops korva as a whole where korva's starter has job control:
// "fg" brings the command back, "bg" lets it go on without the terminal, and
// korva stops again whenever it would need the terminal back before "fg".
// A login shell, a session leader and a korva with nothing above it with
// job control continue the command at once instead.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>

#include "host/child_start.h"
#include "host/ending_signal_policy.h"
#include "host/system_error.h"

namespace korva::host {

// The exit status of a child that could not enter its directory or start
// its program, as the shell gives them.
inline constexpr int kCannotEnterDirectory = 126;
inline constexpr int kCannotStart = 127;

class JobControl {
 public:
  // Looks at the terminal on standard input as korva finds it at the start;
  // a login shell never stops itself for a stopped command.
  explicit JobControl(bool is_login_shell);

  // True when korva was started in the background of its terminal.
  bool is_background() const { return is_background_; }

  // Starts `start` (a job of its own with `start.has_own_group`; otherwise
  // in korva's group, as the menu runs) with the signal mask `mask`, and
  // waits for it, passing on each ending signal of `held` that arrives
  // meanwhile; the last one goes to `ending_signal`. Its exit status; a
  // child killed by a signal gives 128 + the signal's number, as the shell
  // reports it. One that could not start is told to `tell_start_failure`
  // (the step start_child failed at), before korva takes the terminal back,
  // and gives kCannotEnterDirectory or kCannotStart.
  int run(ChildStart& start, const sigset_t& mask, HeldSignals& held,
          int& ending_signal,
          const std::function<void(const SystemError&)>& tell_start_failure);

  // Puts the terminal back into the mode it had when korva started, in case
  // a child left it in raw mode; only on a terminal korva's group holds.
  void restore_terminal_mode();

 private:
  bool holds_terminal() const;
  bool take_terminal_from(pid_t job);
  bool stop_until_continued() const;
  void give_terminal_to_job(pid_t job);
  void on_job_stopped(pid_t job, HeldSignals& held, int& ending_signal,
                      sigset_t& passed_on);
  void after_job(pid_t job, HeldSignals& held, int& ending_signal);
  int wait_for_child(pid_t pid, bool is_job, HeldSignals& held,
                     int& ending_signal);

  std::optional<termios> normal_mode_;  // nothing without a terminal
  int terminal_ = -1;  // the terminal korva hands to its jobs, or -1
  pid_t korva_group_ = 0;
  bool is_background_ = false;
  // korva stops itself when its job stops, as a job of the shell that
  // started it; never as a login shell or its session's leader, where no
  // shell above would ever continue it.
  bool may_stop_itself_ = false;
  // The mode the job had when it stopped, given back with the terminal.
  std::optional<termios> job_mode_;
  // The job goes on without the terminal, after "bg".
  bool is_job_in_background_ = false;
};

}  // namespace korva::host
