// The wrapper loop and the command line. A new run of the menu is one more
// turn of a loop, never a nested call, so round trips cost nothing.
#include "wrapper/wrapper.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/account_facts.h"
#include "operator_tools/audit_log.h"
#include "operator_tools/entry_commands.h"
#include "operator_tools/entry_reader.h"
#include "operator_tools/outer_settings.h"
#include "operator_tools/sample_menu.h"
#include "operator_tools/set_entry.h"
#include "operator_tools/user_access.h"
#include "terminal/visible_text.h"
#include "wrapper/batch.h"
#include "wrapper/command_line.h"
#include "wrapper/command_watch.h"
#include "wrapper/entry_run.h"
#include "wrapper/hand_off_files.h"
#include "wrapper/hand_off_place.h"
#include "wrapper/problem.h"
#include "wrapper/shown_entries.h"

namespace korva::wrapper {

using terminal::as_visible;
using terminal::shown_name;

// What the round trip and its command line take from the operator's tools.
using operator_tools::AuditLog;
using operator_tools::full_name;
using operator_tools::host_audit_place;
using operator_tools::init_menu;
using operator_tools::is_audit_logged;
using operator_tools::kIdleLogoutStatus;
using operator_tools::kOuterSettingsVariable;
using operator_tools::ListForm;
using operator_tools::load_settings;
using operator_tools::look_up_user;
using operator_tools::menu_without_directory;
using operator_tools::MenuForm;
using operator_tools::no_menu_problem;
using operator_tools::outer_settings_of_this_process;
using operator_tools::outer_settings_text;
using operator_tools::read_entry_files;
using operator_tools::refused_write_diagnosis;
using operator_tools::set_entry;
using operator_tools::SettingsLoad;
using operator_tools::stop_diagnosis;
using operator_tools::SystemLog;
using operator_tools::this_user;
using operator_tools::UserIds;

namespace fs = std::filesystem;

namespace {

using hand_off::kExitDone;
using hand_off::kExitFailure;
using hand_off::kExitStopped;
constexpr int kUsageError = 2;
// Why a session ended when nobody pressed a key within the idle time.
constexpr std::string_view kIdleReason = "idle";

// The settings of the menu in `directory` for this user with the command
// line's options added, and why its settings file was ignored; nothing,
// with the message on `errors`, when the file is at fault.
std::optional<SettingsLoad> menu_settings(const host::HeldDirectory& directory,
                                          const CommandLine& command_line,
                                          Output errors) {
  SettingsLoad load = load_settings(directory, this_user());
  if (load.error) {
    report(errors, *load.error);
    return std::nullopt;
  }
  // A menu started from another one keeps what that one had stricter.
  load.settings = stricter_of(
      with_options(load.settings, {.is_locked = command_line.is_locked,
                                   .pauses = command_line.pauses}),
      outer_settings_of_this_process());
  return load;
}

// Tells of a settings file korva ignored where it can be read: before the
// menu, which would draw over it at once, held until a key (or the idle
// time: then false); and in the audit log where the log is on.
bool tell_warning(const std::string& warning, ProgramRunner& runner,
                  Output errors, AuditLog* audit) {
  report(errors, "warning: " + warning);
  errors.flush();
  if (audit != nullptr) {
    audit->warned(warning);
  }
  runner.write_text("Press any key to continue . . .");
  const bool has_key = runner.wait_for_key();
  runner.write_text("\n");
  return has_key;
}

// The message names what the command line gave, which may hold anything.
int usage_error(Output errors, const std::string& message) {
  report(errors, as_visible(message));
  errors << "Try 'korva --help' for more information.\n";
  return kUsageError;
}

// The exit status of a command that went well, or that met `problem`, told
// on `errors`.
int status_of(Output errors, const std::optional<Problem>& problem) {
  if (problem) {
    report(errors, *problem);
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace

namespace {

// One session of the menu in a directory: the rounds of menu and batch
// file, and the audit log around them.
class MenuSession {
 public:
  MenuSession(const fs::path& directory, const fs::path& menu_directory,
              const HandOffPlace& place, ProgramRunner& runner, Output errors,
              const WrapperOptions& options)
      : directory_(directory),
        menu_directory_(menu_directory),
        menu_(place.menu_directory()),
        hand_off_(place.hand_off_directory()),
        runner_(runner),
        errors_(errors),
        options_(options),
        settings_{.hand_off_directory = place.private_directory(),
                  .is_locked = options.settings.is_locked,
                  .idle_seconds = options.settings.idle_seconds.value_or(0),
                  .notice = {}} {}

  // The rounds until the menu is left; the exit code, and why it ended
  // ("exit", "idle", "exit status N") in `reason`.
  int serve(std::string& reason);

  // The audit log, made when first needed: who and where are looked up
  // once.
  AuditLog& audit() {
    if (!audit_) {
      audit_.emplace(*options_.system_log, host_audit_place(menu_directory_),
                     std::chrono::steady_clock::now, errors_);
    }
    return *audit_;
  }

  // Whether the runs of this menu, locked as it is now, are logged.
  bool logs() const {
    return options_.system_log != nullptr &&
           is_audit_logged(options_.settings, settings_.is_locked);
  }

  // Whether the user can change the entries, looked at once before each
  // start of the menu: files may have changed hands since the last start.
  void update_lock() {
    settings_.is_locked =
        options_.settings.is_locked || is_read_only_for_user(menu_);
    is_lock_fresh_ = true;
  }

  // Something came between the last look and the next start (a wait for a
  // key): that start looks again.
  void let_lock_age() { is_lock_fresh_ = false; }

  // Nobody answered a wait for a key within the menu's idle time: korva
  // leaves as the menu would have, with the Exit form's farewell.
  void leave_when_idle() {
    run_batch(hand_off::text_file_bytes(hand_off::kExitForm), menu_, runner_,
              {errors_, ""}, /*is_echo_on=*/false);
  }

 private:
  // The refusal of a run that the menu did not show: said on the terminal,
  // logged, and shown in the menu when it comes back.
  void refuse(const BatchFile& batch, const ShownCheck& check);

  const fs::path& directory_;
  const fs::path& menu_directory_;
  // Every round goes to the directories held, whatever becomes of their
  // names: the menu starts there, its files are read there, the commands
  // run there.
  const host::HeldDirectory& menu_;
  const host::HeldDirectory& hand_off_;
  ProgramRunner& runner_;
  Output errors_;
  const WrapperOptions& options_;
  MenuSettings settings_;
  // The look at the lock is the one for the next start: the session's
  // first takes the look made as it began.
  bool is_lock_fresh_ = false;
  std::optional<AuditLog> audit_;
};

void MenuSession::refuse(const BatchFile& batch, const ShownCheck& check) {
  const std::string why =
      check.is_untold ? std::string("the menu did not say what it showed")
      : check.changed_entry
          ? "entry " + std::string(1, *check.changed_entry) +
                " changed while the menu was shown"
          : shown_name(batch.path) + " holds a command the menu did not show";
  report(errors_, why + "; nothing was run");
  if (logs()) {
    const std::vector<std::string> lines = batch_lines(batch.text);
    audit().refused(check.changed_entry.value_or('?'),
                    lines.empty() ? std::string_view() : lines.front(), why);
  }
  // The menu is drawn over what korva wrote: it says it again itself.
  std::string notice =
      check.is_untold
          ? std::string("The menu did not say what it showed; nothing was run")
      : check.changed_entry
          ? "Entry " + std::string(1, *check.changed_entry) +
                " changed while shown; nothing was run"
          : std::string("A command the menu did not show; nothing was run");
  settings_.notice = std::move(notice);
}

int MenuSession::serve(std::string& reason) {
  for (;;) {
    if (!is_lock_fresh_) {
      update_lock();
    }
    let_lock_age();
    // A locked menu says what it showed, and a menu with an idle time
    // whether it left by it: only this start's table may be read.
    const bool is_told = settings_.is_locked || settings_.idle_seconds > 0;
    if (is_told) {
      drop_shown_table(hand_off_);
    }
    const int exit_code = runner_.run_menu(menu_, settings_);
    settings_.notice.clear();
    if (exit_code == kExitStopped) {
      if (const auto diagnosis = stop_diagnosis(menu_, directory_)) {
        report(errors_, *diagnosis);
      } else if (const auto refusal = refused_write_diagnosis(
                     menu_, hand_off_, !settings_.is_locked)) {
        report(errors_, *refusal);
      }
    }
    if (exit_code != kExitDone) {
      reason = "exit status " + std::to_string(exit_code);
      return exit_code;
    }
    const OrProblem<BatchFile> read = read_batch_file(hand_off_);
    if (const auto* why_not = std::get_if<Problem>(&read)) {
      report(errors_, *why_not);
      reason = "exit status " + std::to_string(kExitFailure);
      return kExitFailure;
    }
    const BatchFile& batch = std::get<BatchFile>(read);
    // Where the user can change nothing, only what the menu showed runs:
    // held against what the menu says it showed, not against the files.
    // The entry it ran is then the one the menu names: the files are not
    // read again.
    std::optional<char> shown_letter;
    const std::optional<hand_off::ShownTable> shown =
        is_told ? take_shown_table(hand_off_) : std::nullopt;
    if (settings_.is_locked) {
      const ShownCheck check = check_shown(batch.text, shown);
      if (!check.is_shown) {
        refuse(batch, check);
        continue;
      }
      if (shown) {
        shown_letter = shown->selected;
      }
    }
    const bool logs_runs = logs();
    // A menu that an entry starts is at least as strict as this one.
    runner_.set_command_variable(
        kOuterSettingsVariable,
        outer_settings_text(options_.settings, settings_.is_locked, logs_runs));
    std::optional<CommandWatch> watch;
    const hand_off::RunFormReading run_form =
        hand_off::read_run_form(batch.text);
    if (run_form.is_run_form) {
      const char letter =
          !logs_runs ? '?'
          : shown_letter
              ? *shown_letter
              : entry_letter_of(read_entry_files(menu_), run_form.command_line);
      watch.emplace(runner_, logs_runs ? &audit() : nullptr, letter,
                    options_.settings.pauses, settings_.idle_seconds);
    }
    const BatchSource source{errors_, shown_name(batch.path)};
    const BatchEnd end =
        run_batch(batch.text, menu_, runner_, source,
                  /*is_echo_on=*/true, watch ? &*watch : nullptr);
    if (end == BatchEnd::kFinished) {
      // The Exit form: after F7, or after the menu's idle time, which only
      // its table tells apart.
      reason = settings_.idle_seconds > 0 && shown && shown->is_left_idle
                   ? kIdleReason
                   : "exit";
      return kExitDone;
    }
    if (end == BatchEnd::kIdle) {
      // Nobody at the pause or the help, or in a sub-menu an entry started:
      // the menu's idle time has passed there, and korva leaves as the menu
      // would have.
      leave_when_idle();
      reason = kIdleReason;
      return kExitDone;
    }
  }
}

}  // namespace

namespace {

bool is_refused_background(ProgramRunner& runner, Output errors) {
  if (!runner.is_background_job()) {
    return false;
  }
  report(errors,
         "started in the background, but the menu needs the terminal; "
         "start korva in the foreground (without &)");
  return true;
}

// The menu's session in the place taken, the background already refused.
int serve_in(const fs::path& directory, const HandOffPlace& place,
             ProgramRunner& runner, Output errors,
             const WrapperOptions& options) {
  const fs::path& menu_directory = place.menu_directory().name();
  // An operator who walks away at a pause or the help is logged out too:
  // the wait ends after the menu's idle time, and korva leaves.
  runner.set_key_wait_limit(options.settings.idle_seconds.value_or(0));
  MenuSession session(directory, menu_directory, place, runner, errors,
                      options);
  session.update_lock();
  const bool logs_login = options.is_login_shell && session.logs();
  if (logs_login) {
    session.audit().logged_in();
  }
  std::string reason = "exit";
  try {
    int exit_code = kExitDone;
    if (options.settings_warning) {
      // It waits for a key: the start after it looks at the lock again.
      session.let_lock_age();
    }
    if (options.settings_warning &&
        !tell_warning(*options.settings_warning, runner, errors,
                      session.logs() ? &session.audit() : nullptr)) {
      session.leave_when_idle();
      reason = kIdleReason;
    } else {
      exit_code = session.serve(reason);
    }
    if (logs_login) {
      session.audit().logged_out(reason);
    }
    // A sub-menu left idle tells the menu it was started from, which then
    // leaves too.
    if (reason == kIdleReason && options.tells_idle_logout) {
      return kIdleLogoutStatus;
    }
    return exit_code;
  } catch (const EndedBySignal& ended) {
    if (logs_login) {
      session.audit().logged_out(ending_reason(ended));
    }
    throw;
  } catch (...) {
    if (logs_login) {
      session.audit().logged_out("internal error");
    }
    throw;
  }
}

}  // namespace

int run_wrapper(const fs::path& directory, ProgramRunner& runner, Output errors,
                const WrapperOptions& options) {
  if (is_refused_background(runner, errors)) {
    return kExitFailure;
  }
  OrProblem<std::unique_ptr<HandOffPlace>> taken =
      HandOffPlace::take(full_name(directory));
  if (const auto* problem = std::get_if<Problem>(&taken)) {
    report(errors, *problem);
    return kExitFailure;
  }
  return serve_in(directory, *std::get<std::unique_ptr<HandOffPlace>>(taken),
                  runner, errors, options);
}

int run_wrapper(const fs::path& directory, const HandOffPlace& place,
                ProgramRunner& runner, Output errors,
                const WrapperOptions& options) {
  if (is_refused_background(runner, errors)) {
    return kExitFailure;
  }
  return serve_in(directory, place, runner, errors, options);
}

namespace {

// --run LETTER in the directory held: its korva.conf is read there, and the
// entry read and run there.
int run_entry_held(const fs::path& directory, const host::HeldDirectory& held,
                   const CommandLine& command_line, ProgramRunner& runner,
                   Output errors, SystemLog* system_log) {
  const std::optional<SettingsLoad> load =
      menu_settings(held, command_line, errors);
  if (!load) {
    return kExitFailure;
  }
  std::optional<AuditLog> audit;
  if (system_log != nullptr &&
      is_audit_logged(load->settings, load->settings.is_locked ||
                                          is_read_only_for_user(held))) {
    audit.emplace(*system_log, host_audit_place(held.name()),
                  std::chrono::steady_clock::now, errors);
  }
  if (load->warning) {
    report(errors, "warning: " + *load->warning);
    if (audit) {
      audit->warned(*load->warning);
    }
  }
  return run_entry(held, directory, command_line.letter, runner, errors,
                   audit ? &*audit : nullptr);
}

// A run of the menu, or of one entry, in `directory`. It is walked to from
// "/" and held before anything is judged, and every decision of the run is
// made through that descriptor (whether it can be listed, its korva.conf,
// whether it holds a menu), so that a directory swapped under its name
// cannot lend another's settings to the menu the run shows.
int run_held(const fs::path& directory, const CommandLine& command_line,
             ProgramRunner& runner, Output errors, SystemLog* system_log,
             bool is_login_shell) {
  std::variant<WalkedDirectory, DirectoryRefusal> walked =
      walk_to_menu(directory, full_name(directory));
  if (auto* refused = std::get_if<DirectoryRefusal>(&walked)) {
    if (refused->is_usage_error) {
      return usage_error(errors, refused->problem.message);
    }
    report(errors, refused->problem);
    return kExitFailure;
  }
  if (command_line.action == Action::kRunEntry) {
    const host::HeldDirectory& held =
        std::get<WalkedDirectory>(walked).directory;
    if (const auto problem = listing_problem(held, directory)) {
      report(errors, *problem);
      return kExitFailure;
    }
    return run_entry_held(directory, held, command_line, runner, errors,
                          system_log);
  }
  // The place first, the private directory made where one is needed: what
  // korva needs for the run is held before it opens anything else, so that
  // a limit on open files that leaves too few is told as such, never as a
  // fault of what could not be opened under it.
  OrProblem<std::unique_ptr<HandOffPlace>> taken =
      HandOffPlace::take(std::get<WalkedDirectory>(std::move(walked)));
  if (const auto* problem = std::get_if<Problem>(&taken)) {
    report(errors, *problem);
    return kExitFailure;
  }
  const std::unique_ptr<HandOffPlace> place =
      std::get<std::unique_ptr<HandOffPlace>>(std::move(taken));
  const host::HeldDirectory& held = place->menu_directory();
  if (const auto problem = runner.descriptor_problem()) {
    report(errors, *problem);
    return kExitFailure;
  }
  if (const auto problem = listing_problem(held, directory)) {
    report(errors, *problem);
    return kExitFailure;
  }
  const std::optional<SettingsLoad> load =
      menu_settings(held, command_line, errors);
  if (!load) {
    return kExitFailure;
  }
  // The menu would meet no entry file, make an empty A and stop: say so
  // before the menu makes anything.
  if (const auto problem = no_menu_problem(directory, held.fd())) {
    report(errors, *problem);
    return kExitFailure;
  }
  if (const auto problem = runner.terminal_problem()) {
    report(errors, *problem);
    return kExitFailure;
  }
  return run_wrapper(
      directory, *place, runner, errors,
      {.settings = load->settings,
       .system_log = system_log,
       .settings_warning = load->warning,
       .is_login_shell = is_login_shell,
       .tells_idle_logout =
           !is_login_shell &&
           outer_settings_of_this_process().idle_seconds.value_or(0) > 0});
}

// What the command line asks for, on `out` and `errors`; its exit code.
int carry_out(const CommandLine& command_line, ProgramRunner& runner,
              Output out, Output errors, SystemLog* system_log,
              const std::vector<fs::path>& installed_help, bool is_login_shell,
              std::string_view program_name) {
  switch (command_line.action) {
    case Action::kUsageError:
      return usage_error(errors, command_line.problem.message);
    case Action::kRefuseCommand:
      report(errors,
             "korva is a menu and runs no command given with -c (as ssh HOST "
             "COMMAND or su -c asks); log in without a command to use the "
             "menu");
      return kExitFailure;
    case Action::kHelp:
      out << usage_text();
      return kExitDone;
    case Action::kVersion:
      out << "korva " << KORVA_VERSION << "\n";
      return kExitDone;
    case Action::kInit:
      return status_of(
          errors, init_menu(command_line.directory, out, {}, installed_help,
                            command_line.is_blank ? MenuForm::kBlank
                                                  : MenuForm::kSample,
                            program_name));
    case Action::kRun:
    case Action::kList:
    case Action::kCheck:
    case Action::kRunEntry:
    case Action::kSetEntry:
      break;
  }
  const fs::path directory = command_line.directory.empty()
                                 ? menu_without_directory()
                                 : fs::path(command_line.directory);
  if (command_line.action == Action::kRun ||
      command_line.action == Action::kRunEntry) {
    return run_held(directory, command_line, runner, errors, system_log,
                    is_login_shell);
  }
  std::error_code error;
  if (!fs::exists(directory, error)) {
    return usage_error(errors, "no such directory: " + shown_name(directory));
  }
  if (!fs::is_directory(directory, error)) {
    return usage_error(errors, "not a directory: " + shown_name(directory));
  }
  // A directory that cannot be listed would look like one without a menu.
  // The listing is only a look: its descriptor is closed at once, not held
  // for the whole run.
  if (fs::directory_iterator(directory, error); error) {
    report(errors, "cannot read the directory " + shown_name(directory) + ": " +
                       error.message());
    return kExitFailure;
  }
  switch (command_line.action) {
    case Action::kList:
      return list_entries(directory,
                          !command_line.is_null_form ? ListForm::kScreen
                          : command_line.is_cp437    ? ListForm::kNullCp437
                                                     : ListForm::kNull,
                          out, errors);
    case Action::kCheck: {
      const std::optional<UserIds> user = command_line.user.empty()
                                              ? this_user()
                                              : look_up_user(command_line.user);
      if (!user) {
        report(errors, "no such user: " + as_visible(command_line.user));
        return kExitFailure;
      }
      return check_entries(directory, *user, out, errors,
                           /*is_account_checked=*/!command_line.user.empty());
    }
    case Action::kSetEntry:
      return status_of(
          errors, set_entry(directory, command_line.letter,
                            command_line.description, command_line.command));
    default:
      break;
  }
  return kExitFailure;
}

}  // namespace

int korva_main(std::span<const std::string> arguments, ProgramRunner& runner,
               Output out, Output errors, SystemLog* system_log,
               const std::vector<fs::path>& installed_help, bool is_login_shell,
               std::string_view program_name) {
  const int exit_code =
      carry_out(parse_command_line(arguments), runner, out, errors, system_log,
                installed_help, is_login_shell, program_name);
  // Output that never arrived is a failure, as in the GNU tools: a full
  // disk behind --help or --list. A pipe closed early (korva --list | head
  // -1) ends korva quietly by SIGPIPE, as it ends other tools; korva holds
  // nothing any more here.
  errno = 0;
  if (!out.flush()) {
    const int cause = errno;
    if (cause == EPIPE) {
      throw EndedBySignal{SIGPIPE};
    }
    report(errors,
           "write error on standard output" +
               (cause != 0 ? std::string(": ") + std::strerror(cause) : ""));
    return kExitFailure;
  }
  return exit_code;
}

int reporting_internal_errors(Output errors,
                              const std::function<int()>& program) {
  std::string what;
  try {
    return program();
  } catch (const EndedBySignal&) {
    throw;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  report(errors, "internal error: " + what);
  errors.flush();
  return kExitFailure;
}

}  // namespace korva::wrapper
