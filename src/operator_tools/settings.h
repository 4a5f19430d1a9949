// The menu directory's settings file korva.conf: "key = value" lines and
// "#" comments, read by korva alone (the menu program never sees it). The
// file is the administrator's: what it says can only be made stricter by
// korva's options, never looser.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/held_directory.h"
#include "operator_tools/problem.h"
#include "operator_tools/user_access.h"

namespace korva::operator_tools {

inline constexpr std::string_view kSettingsFileName = "korva.conf";

// More than any settings file needs: a longer one is refused unread.
inline constexpr std::size_t kSettingsFileBound = 64 * 1024;

// The keys a settings file may hold; a sub-menu inherits its starter's
// settings under the same names (outer_settings.h).
inline constexpr std::string_view kLockedKey = "locked";
inline constexpr std::string_view kPauseKey = "pause";
inline constexpr std::string_view kLogKey = "log";
inline constexpr std::string_view kIdleLogoutKey = "idle-logout";

// The longest idle-logout, in seconds: its milliseconds still fit an int.
inline constexpr int kMaximumIdleSeconds = 2'000'000;

struct Settings {
  bool is_locked = false;  // locked = yes
  bool pauses = false;     // pause = yes
  // log = yes|no; unset, the audit log is on exactly in a locked menu.
  std::optional<bool> logs;
  // idle-logout = SECONDS; unset (or 0) the menu waits for ever.
  std::optional<int> idle_seconds;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// What korva's command line adds to the file's settings.
struct SettingOptions {
  bool is_locked = false;  // --locked
  bool pauses = false;     // --pause
};

// A fault of the settings file `file`: "FILE:LINE: REASON" (lines count
// from 1), or "FILE: REASON" for a fault of the whole file (`line` 0).
Problem settings_problem(const std::filesystem::path& file, std::size_t line,
                         std::string_view reason);

// The settings that `text` (a settings file's bytes) gives, or its first
// fault, named in `file`.
OrProblem<Settings> parse_settings(
    std::string_view text,
    const std::filesystem::path& file = kSettingsFileName);

// What a menu directory's settings file gives for a user.
struct SettingsLoad {
  Settings settings;                   // defaults when none applies
  std::optional<Problem> error;        // the menu must not start
  std::optional<std::string> warning;  // the file was ignored, and why
  std::filesystem::path file;          // where the file is looked for
};

// Reads korva.conf in the directory held (whatever its name leads to by
// now), for `user`, judged on what the open
// descriptor is: the name is never followed through a link, and opening
// never blocks on a FIFO or a device. No file: the defaults. Anything but a
// regular file (a link, a FIFO, a directory, a device) and a file owned by
// neither `user` nor root are ignored with a warning: anybody who may write
// the directory could have put them there, and they never stop korva. A
// file of the user's or root's that `user` cannot read, that is too long or
// that holds a fault is an error. Read for a user other than the one this
// process runs as (root's --check --user), the file's mode bits must let
// that user read it, as the user would meet it.
SettingsLoad load_settings(const host::HeldDirectory& menu_directory,
                           const UserIds& user);
// The same for the directory named `menu_directory`, looked up by its name
// (root's --check --user of another user's menu).
SettingsLoad load_settings(const std::filesystem::path& menu_directory,
                           const UserIds& user);

// The file's settings with the command line's options added: an option can
// only make the menu stricter.
Settings with_options(Settings settings, const SettingOptions& options);

// Whether runs of commands go to the audit log in a menu with `settings`,
// locked (by any cause) or not.
bool is_audit_logged(const Settings& settings, bool is_locked);

}  // namespace korva::operator_tools
