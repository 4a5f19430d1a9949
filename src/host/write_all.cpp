// One loop for write and pwrite: short writes go on, EINTR is tried again,
// and EAGAIN waits in poll, up to a second, for the descriptor to take more.
#include "host/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace korva::host {
namespace {

constexpr int kBlockedWaitMilliseconds = 1000;

int write_loop(int fd, const char* data, std::size_t size,
               std::optional<off_t> offset) {
  std::size_t done = 0;
  while (done < size) {
    // With 10 bytes for offset 100 and 4 written, the next pwrite sends 6 bytes at 104; plain
    // write relies on the descriptor's own position.
    const ssize_t written = offset ? pwrite(fd, data + done, size - done,
                                            *offset + static_cast<off_t>(done))
                                   : write(fd, data + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0) {
      return EIO;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (error == EAGAIN) {
      pollfd output{fd, POLLOUT, 0};
      // A timeout returns the EAGAIN saved before poll could change errno. Each blocked write gets
      // a new wait, so the limit is not for the whole text.
      if (poll(&output, 1, kBlockedWaitMilliseconds) > 0) {
        continue;
      }
    }
    return error;
  }
  return 0;
}

// The failure of a write_loop's errno, or nothing for 0.
std::optional<SystemError> failure_of(int error) {
  if (error == 0) {
    return std::nullopt;
  }
  return SystemError{kWriteStep, error};
}

}  // namespace

std::optional<SystemError> write_all(int fd, std::string_view bytes) {
  return failure_of(write_loop(fd, bytes.data(), bytes.size(), std::nullopt));
}

std::optional<SystemError> write_all_at(int fd,
                                        std::span<const unsigned char> bytes,
                                        off_t offset) {
  return failure_of(write_loop(fd, reinterpret_cast<const char*>(bytes.data()),
                               bytes.size(), offset));
}

}  // namespace korva::host
