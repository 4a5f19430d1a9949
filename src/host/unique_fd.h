// A descriptor owned by one scope: closed on every way out, or at once by
// close() where the close's own failure counts (a file being written). It
// can be moved, so a function can hand back what it opened.
#pragma once

#include <unistd.h>

#include <optional>
#include <string_view>

#include "host/system_error.h"

namespace korva::host {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) {
        ::close(fd_);
      }
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Hands the descriptor to the caller, who closes it from now on.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes now; the failure at kCloseStep where the close failed (a file
  // being written: what was written may not be kept).
  std::optional<SystemError> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      return error_of(kCloseStep);
    }
    return std::nullopt;
  }

 private:
  int fd_;
};

}  // namespace korva::host
