// Where one run of korva has the menu write 0Z.BAT, and whether the user may
// change the entries. korva carries out what it finds in 0Z.BAT, so the menu
// hands off in its own directory only where nobody but this user (and root)
// can change what lies there, and only while this korva holds the directory
// (an advisory lock, so that no korva ever carries out what another one's
// menu wrote). Everywhere else it hands off in a private directory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wrapper/problem.h"

namespace korva::wrapper {

// What decides whether a menu directory is fit for the hand-off.
struct HandOffFacts {
  uid_t directory_owner = 0;
  mode_t directory_mode = 0;
  // The user may create and delete files there (a file system that is not
  // read-only, and the permission).
  bool may_write_directory = false;
  // The 0Z.BAT found there by the menu's name rule, without following a
  // link.
  struct BatchFile {
    uid_t owner = 0;
    mode_t mode = 0;  // as lstat gives it: the file type too
    nlink_t links = 1;
    bool may_write = false;  // the user may write it
  };
  std::optional<BatchFile> batch_file;
};

// True when nobody but `user` and root can change what the menu hands off
// in that directory: the user may write it, it belongs to the user or to
// root, no group or other may write it, and any 0Z.BAT there is a regular
// file of the user's own with one name and no group or other write bit,
// which the user may write.
bool is_users_alone(const HandOffFacts& facts, uid_t user);

// True when a directory with this status may hold `user`'s private
// directory: a directory that is sticky (nobody can move another's entry),
// or one of the user's own that no group or other may write.
bool is_fit_private_parent(const struct stat& parent, uid_t user);

// The places to try for the private directory, in order: the values of
// XDG_RUNTIME_DIR and TMPDIR (either may be null) where they are absolute
// paths, then /tmp. A relative value would name a place under whatever
// directory the process stands in.
std::vector<std::string> private_parent_candidates(const char* runtime_dir,
                                                   const char* temp_dir);

class HandOffPlace {
 public:
  // Takes the lock on `menu_directory` when no other korva holds it, and
  // makes a private hand-off directory (mode 0700, under the first fit
  // place of private_parent_candidates) where the menu's own cannot serve.
  // Why not when a private directory is needed and none can be made.
  static OrProblem<std::unique_ptr<HandOffPlace>> take(
      const std::filesystem::path& menu_directory);
  // Removes the private directory with what is in it, and lets the lock go.
  ~HandOffPlace();
  HandOffPlace(const HandOffPlace&) = delete;
  HandOffPlace& operator=(const HandOffPlace&) = delete;

  // The private directory; nothing where the menu hands off in its own.
  const std::optional<std::filesystem::path>& private_directory() const {
    return private_directory_;
  }

 private:
  HandOffPlace() = default;

  int lock_fd_ = -1;
  std::optional<std::filesystem::path> private_directory_;
};

// True where this user cannot write one of the entry files A to J, or
// create it where it is missing: storing a changed entry could then fail.
bool is_read_only_for_user(const std::filesystem::path& menu_directory);

}  // namespace korva::wrapper
