// Listing a directory on POSIX: a fresh descriptor on "." handed to a DIR,
// which closes it with itself.
#include "host/directory_listing.h"

#include <fcntl.h>

#include <cerrno>

#include "host/unique_fd.h"

namespace korva::host {

DirectoryListing::DirectoryListing(int directory_fd) {
  UniqueFd listed(
      openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.is_open()) {
    failure_ = error_of(kOpenStep);
    return;
  }
  listing_ = fdopendir(listed.get());
  if (listing_ == nullptr) {
    failure_ = error_of(kOpenStep);
    return;
  }
  listed.release();  // the DIR owns it now
}

DirectoryListing::~DirectoryListing() {
  if (listing_ != nullptr) {
    closedir(listing_);
  }
}

std::optional<std::string_view> DirectoryListing::next() {
  if (listing_ == nullptr) {
    return std::nullopt;
  }
  errno = 0;
  const dirent* entry = readdir(listing_);
  if (entry == nullptr) {
    if (errno != 0) {
      failure_ = error_of(kReadStep);
    }
    return std::nullopt;
  }
  return std::string_view(entry->d_name);
}

}  // namespace korva::host
