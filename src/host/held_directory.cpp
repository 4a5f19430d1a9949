// Holding a directory on POSIX: one descriptor, close-on-exec.
#include "host/held_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace korva::host {

std::optional<HeldDirectory> HeldDirectory::open(
    const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::nullopt;
  }
  return HeldDirectory(UniqueFd(fd), path);
}

UniqueFd HeldDirectory::duplicate() const {
  return UniqueFd(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
}

bool HeldDirectory::is_there() const {
  struct stat st {};
  return fstat(fd_.get(), &st) == 0 && st.st_nlink > 0;
}

UniqueFd open_regular_in(const HeldDirectory& directory, std::string_view name,
                         bool follows_links) {
  const std::string host(name);
  int fd;
  do {
    fd = openat(directory.fd(), host.c_str(),
                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (follows_links ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  UniqueFd file(fd);
  if (!file.is_open()) {
    return file;
  }
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    file.close();
    errno = EINVAL;
    return UniqueFd(-1);
  }
  return file;
}

}  // namespace korva::host
