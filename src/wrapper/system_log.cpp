// The host's system log through syslog(3). No LOG_CONS: a log that is down
// must not write korva's lines over the operator's console.
#include "wrapper/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace korva::wrapper {

namespace {

constexpr char kIdent[] = "korva";

}  // namespace

HostSystemLog::HostSystemLog() { ::openlog(kIdent, LOG_PID, LOG_AUTHPRIV); }

HostSystemLog::~HostSystemLog() { ::closelog(); }

void HostSystemLog::write(std::string_view line) {
  const std::string text(line);
  ::syslog(LOG_AUTHPRIV | LOG_INFO, "%s", text.c_str());
}

bool can_reach_system_log(const char* socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(socket) >= sizeof address.sun_path) {
    return false;
  }
  std::strcpy(address.sun_path, socket);
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      continue;
    }
    const bool is_connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == 0;
    ::close(fd);
    if (is_connected) {
      return true;
    }
  }
  return false;
}

}  // namespace korva::wrapper
