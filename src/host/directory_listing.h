// The names in a host directory, read through a descriptor of the listing's
// own (so the caller's offset does not move) and given back however the
// listing ends. It lists only: it opens, follows and removes nothing.
#pragma once

#include <dirent.h>

#include <optional>
#include <string_view>

#include "host/system_error.h"

namespace korva::host {

class DirectoryListing {
 public:
  // Lists the directory open at `directory_fd`, which stays open; not open,
  // with the failure at kOpenStep, where it cannot.
  explicit DirectoryListing(int directory_fd);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool is_open() const { return listing_ != nullptr; }
  // The next entry's name, "." and ".." among them; nothing at the end or
  // where the directory could not be read on. The name lasts until the next
  // call.
  std::optional<std::string_view> next();
  // Why the listing could not be opened (kOpenStep) or read on
  // (kReadStep); nothing while nothing failed.
  const std::optional<SystemError>& failure() const { return failure_; }

 private:
  DIR* listing_ = nullptr;
  std::optional<SystemError> failure_;
};

}  // namespace korva::host
