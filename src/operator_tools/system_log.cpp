// The host's system log, spoken to as syslog(3) speaks to it (a datagram to
// /dev/log, or a stream where only that listens) but never blocking: a
// daemon that stalls would otherwise hold the menu for as long as it
// stalls, with every signal held back meanwhile. No console fallback: a
// log that is down must not write korva's lines over the operator's screen.
#include "operator_tools/system_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "host/ending_signal_policy.h"
namespace korva::operator_tools {

namespace {

constexpr char kIdent[] = "korva";
constexpr int kPriority = LOG_AUTHPRIV | LOG_INFO;

// "Mmm dd hh:mm:ss", local time, as syslog(3) stamps its lines.
std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(text, sizeof text, "%h %e %T", &local);
  }
  return text;
}

// A socket of `type` connected to `path`, or one not open.
host::UniqueFd connected_socket(const std::string& path, int type) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return host::UniqueFd(-1);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  host::UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (fd.is_open() &&
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0) {
    return host::UniqueFd(-1);
  }
  return fd;
}

bool is_full(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

}  // namespace

HostSystemLog::HostSystemLog(const sigset_t& ending,
                             std::chrono::milliseconds wait_limit,
                             std::string socket)
    : ending_(ending), wait_limit_(wait_limit), socket_(std::move(socket)) {}

HostSystemLog::~HostSystemLog() = default;

bool HostSystemLog::connect_socket() {
  fd_ = host::UniqueFd(-1);  // the old connection's descriptor first
  fd_ = connected_socket(socket_, SOCK_DGRAM);
  is_stream_ = false;
  if (!fd_.is_open()) {
    fd_ = connected_socket(socket_, SOCK_STREAM);
    is_stream_ = fd_.is_open();
  }
  return fd_.is_open();
}

// Waits until the socket has room, or a held ending signal is pending, or
// `deadline` has passed. The signal is only looked at, not taken: the
// runner acts on it as soon as korva gets there.
LogDelivery HostSystemLog::wait_for_room(
    std::chrono::steady_clock::time_point deadline) {
  // Ending signals that are not held back end korva by themselves.
  const host::UniqueFd signals = host::watch_held_signals(ending_);
  LogDelivery delivery = LogDelivery::kStalled;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd watched_fds[] = {{fd_.get(), POLLOUT, 0},
                            {signals.get(), POLLIN, 0}};
    const int ready = poll(watched_fds, signals.is_open() ? 2 : 1,
                           static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    if (signals.is_open() && watched_fds[1].revents != 0) {
      delivery = LogDelivery::kInterrupted;
      break;
    }
    delivery = LogDelivery::kSent;  // room, or an error the send will see
    break;
  }
  return delivery;
}

LogDelivery HostSystemLog::write(std::string_view line) {
  std::string message = "<" + std::to_string(kPriority) + ">" + time_stamp() +
                        " " + kIdent + "[" + std::to_string(::getpid()) +
                        "]: " + std::string(line);
  if (!fd_.is_open() && !connect_socket()) {
    return LogDelivery::kNoDaemon;
  }
  // A stream daemon takes NUL-ended lines, as syslog(3) sends them there.
  if (is_stream_) {
    message += '\0';
  }
  const auto deadline =
      std::chrono::steady_clock::now() +
      (has_stalled_ ? std::chrono::milliseconds(0) : wait_limit_);
  bool has_reconnected = false;
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t count =
        ::send(fd_.get(), message.data() + sent, message.size() - sent,
               MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count >= 0) {
      sent += static_cast<std::size_t>(count);
      has_stalled_ = false;
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (is_full(errno)) {
      const LogDelivery waited =
          has_stalled_ ? LogDelivery::kStillStalled : wait_for_room(deadline);
      if (waited != LogDelivery::kSent) {
        has_stalled_ = true;
        // Half a line on a stream would run into the next one.
        if (sent != 0) {
          fd_ = host::UniqueFd(-1);
        }
        return waited;
      }
      continue;
    }
    // The daemon went away (restarted, or its socket replaced): once more,
    // from the start, on a new connection.
    if (has_reconnected || sent != 0 || !connect_socket()) {
      fd_ = host::UniqueFd(-1);
      return LogDelivery::kNoDaemon;
    }
    has_reconnected = true;
    if (is_stream_ && message.back() != '\0') {
      message += '\0';
    }
  }
  return LogDelivery::kSent;
}

bool can_reach_system_log(const char* socket) {
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    if (connected_socket(socket, type).is_open()) {
      return true;
    }
  }
  return false;
}

}  // namespace korva::operator_tools
