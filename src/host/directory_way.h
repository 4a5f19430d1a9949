// A directory opened by its path one name at a time from "/", each step on
// the descriptor of the one before, with a record of every directory the
// way went through, so that a caller can judge who could have steered it:
// whoever may write one of those directories could put another directory or
// a link under the name that was followed. The judging rule is pure
// (first_repointable); the walk is the host's part. Neither prints.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/held_directory.h"
#include "host/system_error.h"
#include "host/unique_fd.h"

namespace korva::host {

// One directory a way went through, as its descriptor showed it.
struct WayStep {
  std::string path;  // where the walk reached it, links resolved
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // with the type bits
  // The owner of the name the way followed out of this directory (the next
  // directory, or a link); nothing for the directory the way ends in.
  std::optional<uid_t> next_owner;
};

// Why another user could re-point a way at one of its directories.
enum class RepointCause {
  kOwner,          // the directory is another user's
  kGroupWritable,  // its group may write it
  kWorldWritable,  // every user may write it
  kStickyEntry,    // sticky, but the name followed out of it is another's
};

struct Repointer {
  std::size_t step = 0;  // the directory, an index into the way
  RepointCause cause = RepointCause::kOwner;
  uid_t other = 0;  // the owner or the sticky entry's owner, where named
};

// The first directory of `way` through which a user other than root and
// `user` could change where the way leads, or what the directory it ends
// in holds: one he owns, or one his group or everyone may write, unless it
// is sticky, root's or `user`'s, and the name followed out of it is also
// theirs (a sticky directory's users may add names, but not move another's).
// Nothing when no such user exists. Group write counts even where the group
// holds nobody else, as sshd's StrictModes counts it: membership can change
// without the directory changing.
std::optional<Repointer> first_repointable(std::span<const WayStep> way,
                                           uid_t user);

struct WayOptions {
  // Directories that do not exist are made (mode 0777 less the umask).
  bool makes_missing = false;
  // A symbolic link may be the last name; otherwise it fails with ELOOP.
  bool follows_last_link = false;
};

struct OpenedWay {
  UniqueFd directory;          // O_RDONLY | O_DIRECTORY, close-on-exec
  std::vector<WayStep> steps;  // from "/" to the directory itself
};

// The step a walk fails at where it cannot learn the working directory's
// path; every other failure is at kOpenStep, or at kMakeDirectoryStep.
inline constexpr std::string_view kWorkingDirectoryStep =
    "find the working directory";

struct WayFailure {
  std::string path;  // where the walk stopped
  // The step and its errno; kOpenStep with ELOOP at the last name: a
  // symbolic link there.
  SystemError cause;
  bool is_last_name = false;  // it stopped at the name the way ends in
  // The way walked up to the directory where it stopped, which is last.
  std::vector<WayStep> steps;
};

// Opens the directory `path` names (a relative one from the working
// directory's own path). Links on the way are read and followed by the walk
// itself, their directories recorded as steps; "." and ".." are taken on the
// way already walked.
std::variant<OpenedWay, WayFailure> open_directory_way(
    const std::filesystem::path& path, const WayOptions& options = {});

// A directory opened by walking down to it from "/", one directory at a
// time, never through a link, so that every directory judged on the way is
// one the descriptor was reached through.
struct WalkedDirectory {
  HeldDirectory directory;
  // The first directory on the way (the one walked to left out) through
  // which another user could re-point the path (first_repointable), or
  // where the walk met a link or a change, or ran out of descriptors, and
  // the directory was opened by its name instead; nothing when there is
  // none.
  std::optional<std::filesystem::path> movable_at;
};

// Opens `path` (absolute, without links, as a full name gives it) for
// `user`. Fails at kOpenStep when it cannot be opened at all, by the walk
// or by its name.
OrSystemError<WalkedDirectory> open_walking(const std::filesystem::path& path,
                                            uid_t user);

}  // namespace korva::host
