// Parsing and loading korva.conf. The file is opened once, never through a
// link and without blocking on a device or a FIFO, and judged by what the
// open descriptor is, so that nothing can be swapped between the check and
// the read.
#include "operator_tools/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <variant>

#include "hand_off/name_rule.h"
#include "host/held_directory.h"
#include "host/root_user.h"
#include "host/system_error.h"
#include "host/unique_fd.h"
#include "host/whole_file.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A value as the error shows it: quoted, cut short, its control bytes (C1
// included) in caret notation as korva's other messages show them, so that
// a bad file cannot drive the terminal through the message.
std::string shown(std::string_view value) {
  constexpr std::size_t kShownLength = 40;
  std::string text = "'" + as_visible(value.substr(0, kShownLength));
  if (value.size() > kShownLength) {
    text += "...";
  }
  return text + "'";
}

std::optional<bool> yes_or_no(std::string_view value) {
  if (hand_off::equal_ignoring_ascii_case(value, "yes")) {
    return true;
  }
  if (hand_off::equal_ignoring_ascii_case(value, "no")) {
    return false;
  }
  return std::nullopt;
}

// Sets the key named `key` from its value; the reason when the value is
// wrong.
using Setter = std::optional<std::string> (*)(Settings&, std::string_view key,
                                              std::string_view value);

std::optional<std::string> set_flag(bool& flag, std::string_view key,
                                    std::string_view value) {
  const std::optional<bool> answer = yes_or_no(value);
  if (!answer) {
    return std::string(key) + " is yes or no, not " + shown(value);
  }
  flag = *answer;
  return std::nullopt;
}

struct Key {
  std::string_view name;
  Setter set;
};

// Every key the file may hold.
constexpr Key kKeys[] = {
    {kLockedKey,
     [](Settings& settings, std::string_view key, std::string_view value) {
       return set_flag(settings.is_locked, key, value);
     }},
    {kPauseKey,
     [](Settings& settings, std::string_view key, std::string_view value) {
       return set_flag(settings.pauses, key, value);
     }},
    {kLogKey,
     [](Settings& settings, std::string_view key, std::string_view value) {
       bool logs = false;
       auto error = set_flag(logs, key, value);
       if (!error) {
         settings.logs = logs;
       }
       return error;
     }},
    {kIdleLogoutKey,
     [](Settings& settings, std::string_view key,
        std::string_view value) -> std::optional<std::string> {
       int seconds = 0;
       const auto [end, failure] =
           std::from_chars(value.data(), value.data() + value.size(), seconds);
       if (value.empty() || failure != std::errc() ||
           end != value.data() + value.size() || seconds < 0 ||
           seconds > kMaximumIdleSeconds) {
         return std::string(key) +
                " is a number of seconds from 0 (never) to " +
                std::to_string(kMaximumIdleSeconds) + ", not " + shown(value);
       }
       settings.idle_seconds = seconds;
       return std::nullopt;
     }},
};

// The keys as the message for an unknown one lists them.
std::string known_keys() {
  std::string known;
  for (const Key& key : kKeys) {
    known += (known.empty() ? "" : ", ") + std::string(key.name);
  }
  return known;
}

Problem whole_file_problem(const fs::path& file, std::string_view reason) {
  return settings_problem(file, 0, reason);
}

// What a file that is not regular is, in words.
std::string_view kind_of(mode_t mode) {
  if (S_ISLNK(mode)) {
    return "a symbolic link, which korva does not follow";
  }
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  return "not a regular file";
}

// Why the file found with `status` is none of korva's business for `user`:
// not a regular file, or not the user's nor root's. Nothing when it is
// theirs. Its text is then never read, so no message can show it.
std::optional<std::string> ignored_because(const fs::path& file,
                                           const struct stat& status,
                                           uid_t user) {
  if (!S_ISREG(status.st_mode)) {
    return shown_name(file) + " is " + std::string(kind_of(status.st_mode)) +
           ", not a regular file; ignored";
  }
  if (!host::is_user_or_root(status.st_uid, user)) {
    return shown_name(file) + " belongs to user " +
           std::to_string(status.st_uid) + ", neither you nor root; ignored";
  }
  return std::nullopt;
}

// All of `fd`, the settings file `file`; or why it cannot be read, or that
// it is longer than any settings file needs.
OrProblem<std::string> read_bounded(const host::UniqueFd& fd,
                                    const fs::path& file) {
  host::OrSystemError<host::BoundedBytes> read =
      host::read_to_end(fd, kSettingsFileBound);
  if (const auto* failure = std::get_if<host::SystemError>(&read)) {
    return whole_file_problem(
        file, std::string("cannot read it: ") + std::strerror(failure->error));
  }
  host::BoundedBytes& bytes = std::get<host::BoundedBytes>(read);
  if (bytes.is_too_long) {
    return whole_file_problem(file, "longer than " +
                                        std::to_string(kSettingsFileBound) +
                                        " bytes, which no settings file needs");
  }
  return std::move(bytes.bytes);
}

}  // namespace

Problem settings_problem(const fs::path& file, std::size_t line,
                         std::string_view reason) {
  return Problem{shown_name(file) +
                 (line == 0 ? "" : ":" + std::to_string(line)) + ": " +
                 std::string(reason)};
}

OrProblem<Settings> parse_settings(std::string_view text,
                                   const fs::path& file) {
  Settings settings;
  std::optional<std::size_t> line_of[std::size(kKeys)];
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) {
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return settings_problem(file, line_number,
                              "expected 'key = value', not " + shown(line));
    }
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    std::size_t index = 0;
    while (index < std::size(kKeys) && kKeys[index].name != key) {
      ++index;
    }
    if (index == std::size(kKeys)) {
      return settings_problem(
          file, line_number,
          "unknown key " + shown(key) + " (known: " + known_keys() + ")");
    }
    if (line_of[index]) {
      return settings_problem(file, line_number,
                              std::string(key) +
                                  " given again (first on line " +
                                  std::to_string(*line_of[index]) + ")");
    }
    line_of[index] = line_number;
    if (auto reason = kKeys[index].set(settings, key, value)) {
      return settings_problem(file, line_number, *reason);
    }
  }
  return settings;
}

namespace {

// The settings file `name` in the directory `at` (a descriptor, or
// AT_FDCWD for a full name), shown in messages as `file`.
SettingsLoad load_settings_at(int at, const char* name, const fs::path& file,
                              const UserIds& user) {
  SettingsLoad load;
  load.file = file;
  host::OrSystemError<host::UniqueFd> opened =
      host::open_in(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (const auto* failure = std::get_if<host::SystemError>(&opened)) {
    const int cause = failure->error;
    if (cause == ENOENT) {
      return load;
    }
    // Not opened: a link (ELOOP), a socket (ENXIO), a file the user may not
    // read. What lies there says whether it is korva's to complain of.
    const host::OrSystemError<struct stat> there = host::status_in(at, name);
    if (const auto* found = std::get_if<struct stat>(&there)) {
      load.warning = ignored_because(load.file, *found, user.uid);
    }
    if (!load.warning) {
      load.error = whole_file_problem(
          load.file, std::string("cannot read it: ") + std::strerror(cause));
    }
    errno = cause;
    return load;
  }
  const host::UniqueFd fd = std::get<host::UniqueFd>(std::move(opened));
  const host::OrSystemError<struct stat> opened_status = host::status_of(fd);
  if (const auto* failure = std::get_if<host::SystemError>(&opened_status)) {
    load.error =
        whole_file_problem(load.file, std::string("cannot read it: ") +
                                          std::strerror(failure->error));
    return load;
  }
  const struct stat& status = std::get<struct stat>(opened_status);
  load.warning = ignored_because(load.file, status, user.uid);
  if (load.warning) {
    return load;
  }
  if (user.uid != ::geteuid() &&
      !may(user, {status.st_uid, status.st_gid, status.st_mode},
           Access::kRead)) {
    load.error = whole_file_problem(
        load.file, std::string("cannot read it: ") + std::strerror(EACCES));
    return load;
  }
  OrProblem<std::string> text = read_bounded(fd, load.file);
  if (auto* problem = std::get_if<Problem>(&text)) {
    load.error = std::move(*problem);
    return load;
  }
  OrProblem<Settings> parsed =
      parse_settings(std::get<std::string>(text), load.file);
  if (auto* problem = std::get_if<Problem>(&parsed)) {
    load.error = std::move(*problem);
  } else {
    load.settings = std::get<Settings>(parsed);
  }
  return load;
}

}  // namespace

SettingsLoad load_settings(const fs::path& menu_directory,
                           const UserIds& user) {
  const fs::path file = menu_directory / kSettingsFileName;
  return load_settings_at(AT_FDCWD, file.c_str(), file, user);
}

SettingsLoad load_settings(const host::HeldDirectory& menu_directory,
                           const UserIds& user) {
  const std::string name(kSettingsFileName);
  return load_settings_at(menu_directory.fd(), name.c_str(),
                          menu_directory.name() / kSettingsFileName, user);
}

Settings with_options(Settings settings, const SettingOptions& options) {
  settings.is_locked = settings.is_locked || options.is_locked;
  settings.pauses = settings.pauses || options.pauses;
  return settings;
}

bool is_audit_logged(const Settings& settings, bool is_locked) {
  return settings.logs.value_or(is_locked);
}

}  // namespace korva::operator_tools
