// Listing a directory on POSIX: a fresh descriptor on "." handed to a DIR,
// which closes it with itself.
#include "host/directory_listing.h"

#include <fcntl.h>

#include "host/unique_fd.h"

namespace korva::host {

DirectoryListing::DirectoryListing(int directory_fd) {
  UniqueFd listed(
      openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.is_open()) {
    return;
  }
  listing_ = fdopendir(listed.get());
  if (listing_ != nullptr) {
    listed.release();  // the DIR owns it now
  }
}

DirectoryListing::~DirectoryListing() {
  if (listing_ != nullptr) {
    closedir(listing_);
  }
}

std::optional<std::string_view> DirectoryListing::next() {
  const dirent* entry = listing_ != nullptr ? readdir(listing_) : nullptr;
  if (entry == nullptr) {
    return std::nullopt;
  }
  return std::string_view(entry->d_name);
}

}  // namespace korva::host
