// The real runner on POSIX. The work is in files of their own: starting a
// child (host/child_start), the jobs and the terminal's foreground group
// (host/job_control), PAUSE's key wait (host/key_wait, with the key
// decoder's end of a key: key_end), what an ending signal does
// (host/ending_signal_policy) and the menu's environment (menu_environment).
// What is left here is korva's part: its messages and its exit codes.
#include "wrapper/program_runner.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "host/child_start.h"
#include "host/crash_cleanup.h"
#include "host/ending_signal_policy.h"
#include "host/job_control.h"
#include "host/key_wait.h"
#include "host/system_error.h"
#include "host/write_all.h"
#include "terminal/screen_renderer.h"
#include "terminal/terminal_raw_mode.h"
#include "terminal/terminal_type.h"
#include "terminal/visible_text.h"
#include "wrapper/key_end.h"
#include "wrapper/menu_environment.h"
#include "wrapper/problem.h"

namespace korva::wrapper {

using terminal::as_visible;

namespace {

// A menu that cannot be found or started is korva's own failure, not the
// menu's: korva ends with kExitFailure, as it does whenever it cannot do its
// part.
using hand_off::kExitFailure;
// korva's messages: when one cannot be written there is no one left to tell,
// so what write_all returns is not looked at.
using host::kCannotEnterDirectory;
using host::kCannotStart;
using host::write_all;

// What the menu holds open at most beside the standard streams: its own
// directory, the hand-off directory and one file. The menu gets the limit
// korva has, and none of korva's descriptors (all close on exec).
constexpr rlim_t kMenuDescriptors = 3;
constexpr rlim_t kStandardStreams = 3;

// Why the menu could not open its files under this process's limit on open
// files (it would stop with "DISK IS FULL" on the first entry file it cannot
// open, an entry that is sound); nothing when it can.
std::optional<std::string> menu_descriptor_problem() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kStandardStreams + kMenuDescriptors) {
    return std::nullopt;
  }
  return "the limit on open files (ulimit -n " +
         std::to_string(limit.rlim_cur) +
         ") leaves the menu too few to open its files; it needs at least " +
         std::to_string(kStandardStreams + kMenuDescriptors);
}

// Why a child could not start, on standard error.
void tell_start_failure(const host::ChildStart& start,
                        const host::SystemError& failure) {
  const std::string cause = std::strerror(failure.error);
  std::string message;
  if (failure.step == host::kEnterDirectoryStep) {
    message = "cannot enter " + as_visible(start.directory) + ": " + cause;
  } else if (failure.step == host::kMakeProcessStep) {
    message = "cannot start a process: " + cause;
  } else {
    message =
        "cannot start " + as_visible(start.arguments.front()) + ": " + cause;
  }
  // When the message cannot be written there is no one left to tell.
  write_all(STDERR_FILENO, problem_line(message));
}

}  // namespace

struct PosixProgramRunner::Host {
  explicit Host(bool is_login_shell) : jobs(is_login_shell) {}

  // A crash signal ends the child and gives the terminal and the private
  // directory back before it takes its action.
  host::CrashCleanup crash_cleanup;
  // The ending signals korva holds, and the mask every child gets back;
  // let through again when the runner goes.
  host::EndingSignalHold signals;
  host::JobControl jobs;
  MenuEnvironment menu_environment;
  // korva's own with set_command_variable's; nothing until it is called.
  std::optional<std::vector<std::string>> command_environment;
};

PosixProgramRunner::PosixProgramRunner(
    std::optional<std::filesystem::path> menu_program,
    std::string places_searched, bool is_login_shell)
    : menu_program_(std::move(menu_program)),
      places_searched_(std::move(places_searched)),
      host_(std::make_unique<Host>(is_login_shell)) {}

PosixProgramRunner::~PosixProgramRunner() = default;

void PosixProgramRunner::end_by_signal(int number) { host::end_by(number); }

int PosixProgramRunner::run_menu(const host::HeldDirectory& directory,
                                 const MenuSettings& settings) {
  if (!menu_program_) {
    write_all(STDERR_FILENO,
              problem_line("cannot find the menu program; looked for " +
                           places_searched_));
    return kExitFailure;
  }
  if (const auto problem = menu_descriptor_problem()) {
    write_all(STDERR_FILENO, problem_line(*problem));
    return kExitFailure;
  }
  const std::vector<std::string>& environment =
      host_->menu_environment.for_start(settings, environ, getpid());
  const int exit_code = run_and_wait(
      {menu_program_->string()}, directory, false, &environment,
      settings.hand_off_directory != nullptr ? settings.hand_off_directory->fd()
                                             : -1);
  const bool has_not_started =
      exit_code == kCannotStart || exit_code == kCannotEnterDirectory;
  return has_not_started ? kExitFailure : exit_code;
}

int PosixProgramRunner::run_shell(std::string_view command_line,
                                  const host::HeldDirectory& directory) {
  // A signal that came before the command could start (while korva waited
  // for the log) ends korva now: the command is not started only to be
  // told to end.
  if (const int number =
          host::take_pending_ending_signal(host_->signals.ending())) {
    throw EndedBySignal{number};
  }
  restore_terminal_mode();
  const std::vector<std::string>* environment =
      host_->command_environment ? &*host_->command_environment : nullptr;
  return run_and_wait({"/bin/sh", "-c", std::string(command_line)}, directory,
                      true, environment);
}

void PosixProgramRunner::set_command_variable(std::string_view name,
                                              std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  if (!host_->command_environment) {
    host_->command_environment.emplace();
    for (char** entry = environ; *entry != nullptr; ++entry) {
      host_->command_environment->emplace_back(*entry);
    }
  }
  std::vector<std::string>& entries = *host_->command_environment;
  std::erase_if(entries, [&prefix](const std::string& entry) {
    return entry.starts_with(prefix);
  });
  entries.push_back(prefix + std::string(value));
}

int PosixProgramRunner::run_and_wait(
    const std::vector<std::string>& arguments,
    const host::HeldDirectory& directory, bool is_job,
    const std::vector<std::string>* environment, int kept) {
  host::ChildStart start;
  start.arguments = arguments;
  start.environment = environment;
  start.directory = directory.name().string();
  start.directory_fd = directory.fd();
  if (kept >= 0) {
    start.kept_descriptors.push_back(kept);
  }
  start.has_own_group = is_job;

  int ending_signal = 0;
  int exit_code = 0;
  {
    host::HeldSignals held(host_->signals.ending(), {SIGCHLD, SIGCONT});
    exit_code = host_->jobs.run(start, host_->signals.mask_at_start(), held,
                                ending_signal,
                                [&start](const host::SystemError& failure) {
                                  tell_start_failure(start, failure);
                                });
    restore_terminal_mode();
  }
  if (ending_signal != 0) {
    throw EndedBySignal{ending_signal,
                        is_job ? std::optional<int>(exit_code) : std::nullopt};
  }
  return exit_code;
}

void PosixProgramRunner::write_text(std::string_view text) {
  write_all(STDOUT_FILENO, text);
  if (const int number =
          host::take_pending_ending_signal(host_->signals.ending())) {
    throw EndedBySignal{number};
  }
}

void PosixProgramRunner::clear_screen() {
  if (isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, terminal::kHomeAndClear);
  }
}

bool PosixProgramRunner::wait_for_key() {
  // Outside raw mode Ctrl-C would be a signal; in it, these come only from
  // another process, and must not leave the terminal raw.
  host::KeyWait waited{};
  {
    host::HeldSignals held(host_->signals.ending(), {});
    terminal::RawModeGuard raw_mode(STDIN_FILENO);
    if (!raw_mode.is_raw()) {
      return true;
    }
    const std::unique_ptr<host::KeyEnd> key_end = decoded_key_end();
    waited =
        host::wait_for_key_or_signal(held, key_wait_limit_seconds_, *key_end);
  }
  if (waited.ending_signal != 0) {
    throw EndedBySignal{waited.ending_signal};
  }
  return !waited.has_timed_out;
}

void PosixProgramRunner::set_key_wait_limit(int seconds) {
  key_wait_limit_seconds_ = seconds;
}

bool PosixProgramRunner::is_background_job() const {
  return host_->jobs.is_background();
}

std::optional<std::string> PosixProgramRunner::terminal_problem() const {
  return terminal::menu_terminal_problem();
}

std::optional<std::string> PosixProgramRunner::descriptor_problem() const {
  return menu_descriptor_problem();
}

void PosixProgramRunner::restore_terminal_mode() {
  host_->jobs.restore_terminal_mode();
}

}  // namespace korva::wrapper
