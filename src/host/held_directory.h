// A directory held by its descriptor from the moment it is opened: whatever
// is done in it later (a program started there, a file read or written)
// happens in that directory, whatever becomes of the name it was reached
// by. The name is kept for messages and prompts only, never to reach it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "host/unique_fd.h"

namespace korva::host {

class HeldDirectory {
 public:
  // `fd` is open on a directory; `name` is what it was reached by.
  HeldDirectory(UniqueFd fd, std::filesystem::path name)
      : fd_(std::move(fd)), name_(std::move(name)) {}

  // Opens the directory at `path` (links followed, as any name would be);
  // nothing, with errno set, where it cannot.
  static std::optional<HeldDirectory> open(const std::filesystem::path& path);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& name() const { return name_; }
  // A descriptor of its own on the same directory (close-on-exec), or one
  // that is not open, with errno set.
  UniqueFd duplicate() const;
  // True while the directory is still there: one that was removed keeps its
  // descriptor, but nothing can be made in it.
  bool is_there() const;

 private:
  UniqueFd fd_;
  std::filesystem::path name_;
};

// Opens `name` in `directory` for reading as a regular file, without
// blocking on a FIFO and without taking a terminal, and with blocking reads
// from then on; with `follows_links` false a symbolic link is not followed.
// Not open, with errno set (EINVAL: no regular file), where it cannot.
UniqueFd open_regular_in(const HeldDirectory& directory, std::string_view name,
                         bool follows_links);

}  // namespace korva::host
