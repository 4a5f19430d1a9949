// The audit log of a menu: one line when a command starts and one when it
// ends, whatever ends it, saying who ran which entry where and how it
// ended; a line for a run korva refused; for a login menu, a line at the
// login and one at the logout. Writes through the SystemLog interface;
// knows nothing of sockets.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "operator_tools/output.h"
#include "operator_tools/system_log.h"

namespace korva::operator_tools {

// Who runs the menu, and where.
struct AuditPlace {
  std::string user;  // the login name, or the user id as a number
  unsigned long user_id = 0;
  std::string terminal;  // the terminal's device name, or "none"
  std::filesystem::path menu_directory;
  // Where an SSH login came from ("ADDRESS port PORT", from SSH_CONNECTION);
  // empty: not known.
  std::string from{};
};

// The user, terminal and SSH client of this process, for `menu_directory`.
AuditPlace host_audit_place(const std::filesystem::path& menu_directory);

// "ADDRESS port PORT" from the value of SSH_CONNECTION ("ADDRESS PORT
// SERVER-ADDRESS SERVER-PORT"); empty when it does not read so.
std::string ssh_client_of(std::string_view ssh_connection);

using AuditClock = std::function<std::chrono::steady_clock::time_point()>;

// The text as one log line can hold it: control bytes in caret notation
// ("^I" for TAB, "^[" for ESC, "^?" for DEL), every other byte outside
// printable ASCII and well-formed UTF-8 text as cat -v writes it ("M-^["
// for the one-byte CSI, "M-BM-^[" for it in UTF-8, "M-^?" for FFh), a
// backslash and a double quote behind a backslash, so that the quoted text
// cannot end early nor drive the terminal of whoever reads the log.
std::string quoted_for_log(std::string_view text);

// The status as the end line gives it: "status=N", and for a status above
// 128 the signal a shell reports so, as in "status=130 signal=INT".
std::string status_for_log(int status);

// How korva's end line names a signal that ended korva: "SIGHUP", or
// "signal N" for one without a name here.
std::string signal_name(int number);

class AuditLog {
 public:
  // A line that the log does not take is dropped with a warning on
  // `warnings` (the terminal), when given.
  AuditLog(SystemLog& log, AuditPlace place,
           AuditClock clock = std::chrono::steady_clock::now,
           std::optional<Output> warnings = std::nullopt);

  // A login menu has started.
  void logged_in();
  // The login menu ends, for `reason` ("exit", "idle", "korva got SIGHUP").
  void logged_out(std::string_view reason);

  // The command of entry `letter` ('?' when no entry holds it) starts.
  void started(char letter, std::string_view command);
  // The command given to started() has ended with `status`; `reason`, when
  // given, says what korva makes of it ("idle": a sub-menu left idle).
  void ended(int status, std::string_view reason = {});
  // korva goes on after `warning` (a settings file it ignored, and why).
  void warned(std::string_view warning);
  // korva ends before it could see the command end normally: `reason` says
  // why; `status` is the command's, when it had ended.
  void cut_short(std::optional<int> status, std::string_view reason);

  // korva did not run `command`, which entry `letter` ('?': none) asked
  // for, for `reason`.
  void refused(char letter, std::string_view command, std::string_view reason);

 private:
  std::string who() const;
  std::string fields(char letter, std::string_view command) const;
  std::string seconds_since(std::chrono::steady_clock::time_point start) const;
  void send(const std::string& line);

  SystemLog& log_;
  AuditPlace place_;
  AuditClock clock_;
  std::optional<Output> warnings_;
  char letter_ = '?';
  std::string command_;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point login_{};
};

}  // namespace korva::operator_tools
