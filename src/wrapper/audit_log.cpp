// The audit lines. Every field is key=value, the command quoted, so that a
// log reader can take a line apart whatever the command holds.
#include "wrapper/audit_log.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <utility>

#include "wrapper/user_access.h"

namespace korva::wrapper {

namespace {

constexpr int kSignalStatusBase = 128;  // a shell's status for a signal

// The names the end line gives the signals that end commands.
struct SignalName {
  int number;
  std::string_view name;
};

constexpr SignalName kSignalNames[] = {
    {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},
    {SIGTRAP, "TRAP"}, {SIGABRT, "ABRT"}, {SIGBUS, "BUS"},   {SIGFPE, "FPE"},
    {SIGKILL, "KILL"}, {SIGUSR1, "USR1"}, {SIGSEGV, "SEGV"}, {SIGUSR2, "USR2"},
    {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"}, {SIGTERM, "TERM"}, {SIGXCPU, "XCPU"},
    {SIGXFSZ, "XFSZ"},
};

constexpr unsigned char kCaretOffset = 0x40;  // ^@ is 00h, ^? is 7Fh
constexpr unsigned char kDelete = 0x7F;

}  // namespace

AuditPlace host_audit_place(const std::filesystem::path& menu_directory) {
  AuditPlace place;
  place.menu_directory = menu_directory;
  const uid_t user = ::getuid();
  place.user_id = user;
  // Through the user database as --check reads it, which a static build
  // reads from /etc/passwd itself rather than by the name service.
  place.user = user_name(user);
  const char* terminal = ::ttyname(STDIN_FILENO);
  place.terminal = terminal != nullptr ? terminal : "none";
  return place;
}

std::string quoted_for_log(std::string_view text) {
  std::string quoted = "\"";
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == kDelete) {
      quoted += '^';
      quoted += static_cast<char>(code ^ kCaretOffset);
    } else if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += byte;
    } else {
      quoted += byte;
    }
  }
  return quoted + "\"";
}

std::string status_for_log(int status) {
  std::string text = "status=" + std::to_string(status);
  for (const SignalName& signal : kSignalNames) {
    if (status == kSignalStatusBase + signal.number) {
      text += " signal=";
      text += signal.name;
    }
  }
  return text;
}

AuditLog::AuditLog(SystemLog& log, AuditPlace place, AuditClock clock)
    : log_(log), place_(std::move(place)), clock_(std::move(clock)) {}

std::string AuditLog::fields(char letter, std::string_view command) const {
  return "user=" + quoted_for_log(place_.user) +
         " uid=" + std::to_string(place_.user_id) +
         " tty=" + quoted_for_log(place_.terminal) +
         " menu=" + quoted_for_log(place_.menu_directory.string()) +
         " entry=" + std::string(1, letter) +
         " command=" + quoted_for_log(command);
}

void AuditLog::started(char letter, std::string_view command) {
  letter_ = letter;
  command_ = command;
  start_ = clock_();
  log_.write("start " + fields(letter_, command_));
}

void AuditLog::ended(int status) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock_() - start_);
  log_.write("end " + fields(letter_, command_) + " " + status_for_log(status) +
             " seconds=" + std::to_string(seconds.count()));
}

void AuditLog::warned(std::string_view warning) {
  log_.write("warning user=" + quoted_for_log(place_.user) +
             " uid=" + std::to_string(place_.user_id) +
             " tty=" + quoted_for_log(place_.terminal) +
             " menu=" + quoted_for_log(place_.menu_directory.string()) +
             " text=" + quoted_for_log(warning));
}

}  // namespace korva::wrapper
