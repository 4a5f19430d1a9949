// A directory held by its descriptor from the moment it is opened: whatever
// is done in it later (a program started there, a file read or written)
// happens in that directory, whatever becomes of the name it was reached
// by. The name is kept for messages and prompts only, never to reach it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/system_error.h"
#include "host/unique_fd.h"

namespace korva::host {

class HeldDirectory {
 public:
  // `fd` is open on a directory; `name` is what it was reached by.
  HeldDirectory(UniqueFd fd, std::filesystem::path name)
      : fd_(std::move(fd)), name_(std::move(name)) {}

  // Opens the directory at `path` (links followed, as any name would be);
  // fails at kOpenStep.
  static OrSystemError<HeldDirectory> open(const std::filesystem::path& path);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& name() const { return name_; }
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
// Fails at kOpenStep (EINVAL: no regular file; ELOOP: a link not followed).
OrSystemError<UniqueFd> open_regular_in(const HeldDirectory& directory,
                                        std::string_view name,
                                        bool follows_links);

// The steps below fail at.
inline constexpr std::string_view kStatusStep = "look at";
inline constexpr std::string_view kMakeDirectoryStep = "make a directory";
inline constexpr std::string_view kChangeModeStep = "change the mode";

// The status of the directory held itself.
OrSystemError<struct stat> status_of(const HeldDirectory& directory);
// The status of what `file` is open on.
OrSystemError<struct stat> status_of(const UniqueFd& file);
// The status of what bears `name` in the directory held, a symbolic link as
// itself; ".." is the directory it lies in now.
OrSystemError<struct stat> status_in(const HeldDirectory& directory,
                                     std::string_view name);
// The same in the directory open at `directory_fd` (AT_FDCWD: `name` is a
// path from the working directory).
OrSystemError<struct stat> status_in(int directory_fd, std::string_view name);
// The status of what `path` names, links followed.
OrSystemError<struct stat> status_at(const std::filesystem::path& path);

// Whether this user (by the effective ids) may write `name` in the
// directory held.
bool may_write_in(const HeldDirectory& directory, std::string_view name);
// The same in the directory open at `directory_fd`.
bool may_write_in(int directory_fd, std::string_view name);
// Whether this user, by the real ids as access() judges, may run what
// `path` names (links followed).
bool may_run(const std::filesystem::path& path);
// Whether this user may create and delete files in the directory held (a
// file system that is not read-only, and the permission).
bool may_change_entries(const HeldDirectory& directory);

// Opens `name` in the directory open at `directory_fd` (AT_FDCWD: from the
// working directory) with `flags`, close-on-exec, and `mode` for a file it
// makes; an interrupted open is tried again. Fails at kOpenStep, errno left
// as the open set it.
OrSystemError<UniqueFd> open_in(int directory_fd, std::string_view name,
                                int flags, mode_t mode = 0);

// Takes the advisory lock on the directory held, unless another holds it;
// false where it is held or the file system has no such locks. It goes with
// the last descriptor on the directory.
bool lock_alone(const HeldDirectory& directory);

// Removes the file `name` of the directory held, where there is one.
void remove_file_in(const HeldDirectory& directory, std::string_view name);
// The same in the directory open at `directory_fd`.
void remove_file_in(int directory_fd, std::string_view name);
// Removes every file in the directory held, without following a name out
// of it.
void remove_files(const HeldDirectory& directory);
// Removes the empty directory held, which lies under `name` in the
// directory it is in now (found through its own ".."), only while that name
// is still this directory.
void remove_held_directory(const HeldDirectory& directory,
                           std::string_view name);

// A directory just made, and what it was opened as.
struct MadeDirectory {
  std::string path;
  // Opened without following a link; fails at kOpenStep.
  OrSystemError<UniqueFd> opened;
};
// Makes a fresh directory from `pattern` (mkdtemp's, ending in XXXXXX)
// that only this user may enter, whatever the umask, and opens it. Fails at
// kMakeDirectoryStep.
OrSystemError<MadeDirectory> make_fresh_directory(std::string pattern);
// Removes the empty directory `path` (one made a moment ago).
void remove_empty_directory(const std::string& path);
// Gives the directory held the mode `mode`.
std::optional<SystemError> set_mode(const HeldDirectory& directory,
                                    mode_t mode);

}  // namespace korva::host
