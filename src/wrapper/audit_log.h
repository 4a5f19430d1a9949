// The audit log of a menu's commands: one line when a command starts and
// one when it ends, saying who ran which entry where, and how it ended.
// Writes through the SystemLog interface; knows nothing of syslog(3).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wrapper/system_log.h"

namespace korva::wrapper {

// Who runs the menu, and where.
struct AuditPlace {
  std::string user;  // the login name, or the user id as a number
  unsigned long user_id = 0;
  std::string terminal;  // the terminal's device name, or "none"
  std::filesystem::path menu_directory;
};

// The user and terminal of this process, for `menu_directory`.
AuditPlace host_audit_place(const std::filesystem::path& menu_directory);

using AuditClock = std::function<std::chrono::steady_clock::time_point()>;

// The text as one log line can hold it: control bytes in caret notation
// ("^I" for TAB, "^[" for ESC, "^?" for DEL), a backslash and a double
// quote behind a backslash, so that the quoted command cannot end early.
std::string quoted_for_log(std::string_view text);

// The status as the end line gives it: "status=N", and for a status above
// 128 the signal a shell reports so, as in "status=130 signal=INT".
std::string status_for_log(int status);

class AuditLog {
 public:
  AuditLog(SystemLog& log, AuditPlace place,
           AuditClock clock = std::chrono::steady_clock::now);

  // The command of entry `letter` ('?' when no entry holds it) starts.
  void started(char letter, std::string_view command);
  // The command given to started() has ended with `status`.
  void ended(int status);
  // korva goes on after `warning` (a settings file it ignored, and why).
  void warned(std::string_view warning);

 private:
  std::string fields(char letter, std::string_view command) const;

  SystemLog& log_;
  AuditPlace place_;
  AuditClock clock_;
  char letter_ = '?';
  std::string command_;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace korva::wrapper
