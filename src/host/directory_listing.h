// The names in a host directory, read through a descriptor of the listing's
// own (so the caller's offset does not move) and given back however the
// listing ends. It lists only: it opens, follows and removes nothing.
#pragma once

#include <dirent.h>

#include <optional>
#include <string_view>

namespace korva::host {

class DirectoryListing {
 public:
  // Lists the directory open at `directory_fd`, which stays open; not open,
  // with errno set, where it cannot.
  explicit DirectoryListing(int directory_fd);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool is_open() const { return listing_ != nullptr; }
  // The next entry's name, "." and ".." among them; nothing at the end or
  // where the directory could not be read on. The name lasts until the next
  // call.
  std::optional<std::string_view> next();
  // Why the listing could not be opened or read on; 0 while nothing failed.
  int error() const { return error_; }

 private:
  DIR* listing_ = nullptr;
  int error_ = 0;
};

}  // namespace korva::host
