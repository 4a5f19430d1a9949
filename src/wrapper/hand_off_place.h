// Where one run of korva has the menu write 0Z.BAT, and whether the user may
// change the entries. korva carries out what it finds in 0Z.BAT, so the menu
// hands off in its own directory only where nobody but this user (and root)
// can change what lies there or where its path leads, and only while this
// korva holds the directory (an advisory lock, so that no korva ever carries
// out what another one's menu wrote). Everywhere else it hands off in a
// private directory. Both are held by descriptor from the moment they are
// opened: a rename or exchange of a name on the way changes nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/directory_way.h"
#include "host/held_directory.h"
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

// Why a directory with this status may not hold `user`'s private directory
// (someone else could move or replace what is made there), or nothing
// when it may: a sticky directory of root's or the user's, or one of the
// user's own that no group or other may write.
std::optional<std::string> private_parent_problem(const struct stat& parent,
                                                  uid_t user);
inline bool is_fit_private_parent(const struct stat& parent, uid_t user) {
  return !private_parent_problem(parent, user);
}

// The menu directory as the walk from "/" opened it (host/directory_way.h).
using host::WalkedDirectory;

// Why the directory a run was given cannot be opened: the words korva says,
// and whether they are about the command line (no such directory, not a
// directory) rather than about what lies there.
struct DirectoryRefusal {
  Problem problem;
  bool is_usage_error = false;
};

// Opens `directory` (as the command line gave it, named so in messages) by
// host::open_walking on its full name `full`, or why not.
std::variant<WalkedDirectory, DirectoryRefusal> walk_to_menu(
    const std::filesystem::path& directory, const std::filesystem::path& full);

// Why the directory held (named `directory` in the message) cannot be
// listed, which would make it look as if it held no menu; nothing when it
// can. Listed through its descriptor.
std::optional<Problem> listing_problem(const host::HeldDirectory& held,
                                       const std::filesystem::path& directory);

// The places to try for the private directory, in order: the values of
// XDG_RUNTIME_DIR and TMPDIR (either may be null) where they are absolute
// paths, then /tmp. A relative value would name a place under whatever
// directory the process stands in.
std::vector<std::string> private_parent_candidates(const char* runtime_dir,
                                                   const char* temp_dir);

class HandOffPlace {
 public:
  // Opens `menu_directory` (its full name) by host::open_walking, takes the
  // lock on it when no other korva holds it, and makes a private hand-off
  // directory (mode 0700, under the first fit place of
  // private_parent_candidates) where the menu's own cannot serve. Why not
  // when the menu directory cannot be opened, or a private directory is
  // needed and none can be made.
  static OrProblem<std::unique_ptr<HandOffPlace>> take(
      const std::filesystem::path& menu_directory);
  // The same for a menu directory already opened by host::open_walking, which
  // the place holds from then on.
  static OrProblem<std::unique_ptr<HandOffPlace>> take(WalkedDirectory walked);
  // Removes the private directory with what is in it, and lets the lock go.
  ~HandOffPlace();
  HandOffPlace(const HandOffPlace&) = delete;
  HandOffPlace& operator=(const HandOffPlace&) = delete;

  // The menu directory, held for the whole run.
  const host::HeldDirectory& menu_directory() const { return *menu_; }
  // The private directory; none where the menu hands off in its own.
  const host::HeldDirectory* private_directory() const {
    return private_ ? &*private_ : nullptr;
  }
  // Where the menu writes 0Z.BAT and korva reads it.
  const host::HeldDirectory& hand_off_directory() const {
    return private_ ? *private_ : *menu_;
  }

 private:
  HandOffPlace() = default;

  std::optional<host::HeldDirectory> menu_;
  std::optional<host::HeldDirectory> private_;
  // The private directory's name in the place it was made in, where it is
  // removed (found through its own "..").
  std::string private_name_;
};

// True where this user cannot write one of the entry files A to J, or
// create it where it is missing: storing a changed entry could then fail.
bool is_read_only_for_user(const host::HeldDirectory& menu_directory);
// The same for the directory named `menu_directory`, opened for the look;
// true where it cannot be opened.
bool is_read_only_for_user(const std::filesystem::path& menu_directory);

}  // namespace korva::wrapper
