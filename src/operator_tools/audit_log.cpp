// The audit lines. Every field is key=value, the texts quoted, so that a
// log reader can take a line apart whatever a command or a name holds.
#include "operator_tools/audit_log.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "operator_tools/problem.h"
#include "operator_tools/user_access.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

namespace {

constexpr int kSignalStatusBase = 128;  // a shell's status for a signal

// The signals the end line and korva's messages name, each of which ends a
// command by its default action; the names are the C library's ("TERM").
constexpr int kNamedSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGKILL, SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

// The abbreviation of signal `number` ("TERM"), or nothing for one not
// named. glibc calls SIGIO by its System V name, POLL; the log calls it IO,
// as bash's and dash's kill -l do.
std::optional<std::string_view> abbreviation_of(int number) {
  for (const int named : kNamedSignals) {
    if (named != number) {
      continue;
    }
    if (number == SIGIO) {
      return "IO";
    }
    if (const char* abbreviation = ::sigabbrev_np(number)) {
      return abbreviation;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ssh_client_of(std::string_view ssh_connection) {
  const std::size_t address_end = ssh_connection.find(' ');
  if (address_end == 0 || address_end == std::string_view::npos) {
    return "";
  }
  const std::string_view rest = ssh_connection.substr(address_end + 1);
  const std::string_view port = rest.substr(0, rest.find(' '));
  if (port.empty()) {
    return "";
  }
  return std::string(ssh_connection.substr(0, address_end)) + " port " +
         std::string(port);
}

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
  // sshd sets it for the session; whoever else sets it only names himself
  // a place in his own line.
  if (const char* connection = std::getenv("SSH_CONNECTION")) {
    place.from = ssh_client_of(connection);
  }
  return place;
}

std::string quoted_for_log(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (const std::size_t length = terminal::printable_utf8_length(rest)) {
      quoted += rest.substr(0, length);
      at += length;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else {
      terminal::append_caret_notation(quoted, byte);
    }
    at += 1;
  }
  return quoted + "\"";
}

std::string status_for_log(int status) {
  std::string text = "status=" + std::to_string(status);
  if (const auto name = abbreviation_of(status - kSignalStatusBase)) {
    text += " signal=";
    text += *name;
  }
  return text;
}

std::string signal_name(int number) {
  if (const auto name = abbreviation_of(number)) {
    return "SIG" + std::string(*name);
  }
  return "signal " + std::to_string(number);
}

AuditLog::AuditLog(SystemLog& log, AuditPlace place, AuditClock clock,
                   std::optional<Output> warnings)
    : log_(log),
      place_(std::move(place)),
      clock_(std::move(clock)),
      warnings_(std::move(warnings)) {}

std::string AuditLog::who() const {
  return "user=" + quoted_for_log(place_.user) +
         " uid=" + std::to_string(place_.user_id) +
         " tty=" + quoted_for_log(place_.terminal) +
         " menu=" + quoted_for_log(place_.menu_directory.string());
}

std::string AuditLog::fields(char letter, std::string_view command) const {
  return who() + " entry=" + std::string(1, letter) +
         " command=" + quoted_for_log(command);
}

std::string AuditLog::seconds_since(
    std::chrono::steady_clock::time_point start) const {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock_() - start);
  return " seconds=" + std::to_string(seconds.count());
}

void AuditLog::send(const std::string& line) {
  const LogDelivery delivery = log_.write(line);
  if (!warnings_ || delivery == LogDelivery::kSent ||
      delivery == LogDelivery::kNoDaemon) {
    return;
  }
  const std::string kind = line.substr(0, line.find(' '));
  std::string why;
  switch (delivery) {
    case LogDelivery::kStalled:
      why = "took no line for " + std::to_string(kLogWaitLimit.count() / 1000) +
            " seconds";
      break;
    case LogDelivery::kInterrupted:
      why = "took no line before korva was told to end";
      break;
    default:
      why = "still takes no line";
      break;
  }
  report(*warnings_, "warning: the system log " + why + "; the audit log's " +
                         kind + " line was dropped");
}

void AuditLog::logged_in() {
  login_ = clock_();
  std::string line = "login " + who();
  if (!place_.from.empty()) {
    line += " from=" + quoted_for_log(place_.from);
  }
  send(line);
}

void AuditLog::logged_out(std::string_view reason) {
  std::string line = "logout " + who();
  if (!place_.from.empty()) {
    line += " from=" + quoted_for_log(place_.from);
  }
  send(line + seconds_since(login_) + " reason=" + quoted_for_log(reason));
}

void AuditLog::started(char letter, std::string_view command) {
  letter_ = letter;
  command_ = command;
  start_ = clock_();
  send("start " + fields(letter_, command_));
}

void AuditLog::ended(int status, std::string_view reason) {
  std::string line = "end " + fields(letter_, command_) + " " +
                     status_for_log(status) + seconds_since(start_);
  if (!reason.empty()) {
    line += " reason=" + quoted_for_log(reason);
  }
  send(line);
}

void AuditLog::cut_short(std::optional<int> status, std::string_view reason) {
  std::string line = "end " + fields(letter_, command_);
  if (status) {
    line += " " + status_for_log(*status);
  }
  send(line + seconds_since(start_) + " reason=" + quoted_for_log(reason));
}

void AuditLog::refused(char letter, std::string_view command,
                       std::string_view reason) {
  send("refused " + fields(letter, command) +
       " reason=" + quoted_for_log(reason));
}

void AuditLog::warned(std::string_view warning) {
  send("warning " + who() + " text=" + quoted_for_log(warning));
}

}  // namespace korva::operator_tools
