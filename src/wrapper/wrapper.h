// The program korva: its command line, and the loop that starts the menu and
// carries out the batch file that the menu leaves behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "operator_tools/settings.h"
#include "operator_tools/system_log.h"
#include "wrapper/hand_off_place.h"
#include "wrapper/output.h"
#include "wrapper/program_runner.h"

namespace korva::wrapper {

struct WrapperOptions {
  // The settings file's, with the command line's options added: is_locked
  // makes F3 and "=" do nothing, whoever may write the entries.
  operator_tools::Settings settings;
  // Where the audit log goes; none: nowhere.
  operator_tools::SystemLog* system_log = nullptr;
  // Why the settings file was ignored: told before the first menu, held
  // until a key, and logged where the log is on.
  std::optional<std::string> settings_warning;
  // korva is the login shell (its name starts with "-"): a logged menu
  // logs the login and the logout too.
  bool is_login_shell = false;
  // korva is a sub-menu of a menu with an idle time (its outer settings
  // have one): left by its idle time, it ends with kIdleLogoutStatus, and
  // that menu leaves too.
  bool tells_idle_logout = false;
};

// Starts the menu in `directory`; after exit code 0 carries out its 0Z.BAT,
// and starts the menu again for as long as the batch file ends in KORVA.
// Any other exit code ends the loop with that code: the 0Z.BAT there is left
// from an earlier run. 1 when the menu left no batch file to read, or when
// korva runs in the background. The menu hands off in `directory` when this
// korva holds it and may write there, and in a private directory removed at
// the end otherwise; it is locked with `options.is_locked` and where the
// user cannot write the entries. The command of the Run form is logged
// and followed by a pause as the settings say. Left by the idle time (the
// menu's, or a wait of korva's own), korva ends with 0, or with
// kIdleLogoutStatus where `options.tells_idle_logout`.
int run_wrapper(const std::filesystem::path& directory, ProgramRunner& runner,
                Output errors, const WrapperOptions& options = {});
// The same in a place already taken for `directory` (HandOffPlace::take),
// which the run uses from start to end.
int run_wrapper(const std::filesystem::path& directory,
                const HandOffPlace& place, ProgramRunner& runner, Output errors,
                const WrapperOptions& options);

// The whole program, as main calls it: `arguments` without the program
// name; the audit log goes to `system_log` (none: nowhere); --init looks
// for the installed help text at `installed_help` and names korva in its
// hints as `program_name`, the name it was started by (argv[0]);
// `is_login_shell` as in WrapperOptions.
int korva_main(std::span<const std::string> arguments, ProgramRunner& runner,
               Output out, Output errors,
               operator_tools::SystemLog* system_log = nullptr,
               const std::vector<std::filesystem::path>& installed_help = {},
               bool is_login_shell = false,
               std::string_view program_name = "korva");

// Runs `program` (korva's whole work, as main builds it) and answers its
// exit code. Any exception but an ending signal, which goes on to the
// caller, ends it once the stack has unwound (so that what korva held is let
// go: the private hand-off directory is removed): with "korva: internal
// error: WHAT" on `errors`, and 1.
int reporting_internal_errors(Output errors,
                              const std::function<int()>& program);

}  // namespace korva::wrapper
