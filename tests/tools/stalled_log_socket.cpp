// A log daemon's socket that takes nothing: binds a datagram socket at the
// path given, fills it from a second socket until it takes no more, prints
// "full" and then waits, reading nothing, until it is killed. For the
// end-to-end test of a stalled system log.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stalled_log_socket PATH\n");
    return 2;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) {
    std::fprintf(stderr, "stalled_log_socket: path too long\n");
    return 1;
  }
  std::strcpy(address.sun_path, argv[1]);
  const int daemon = socket(AF_UNIX, SOCK_DGRAM, 0);
  const int filler = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (daemon < 0 || filler < 0 ||
      bind(daemon, reinterpret_cast<const sockaddr*>(&address),
           sizeof address) != 0 ||
      connect(filler, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) != 0) {
    std::perror("stalled_log_socket");
    return 1;
  }
  // Anyone may send to it, as to a log daemon's socket.
  if (chmod(argv[1], 0666) != 0) {
    std::perror("stalled_log_socket");
    return 1;
  }
  const std::string line(256, 'x');
  while (send(filler, line.data(), line.size(), MSG_DONTWAIT) > 0) {
  }
  std::printf("full\n");
  std::fflush(stdout);
  for (;;) {
    pause();
  }
}
