// The hand-off place on POSIX: flock on the menu directory, access checks
// with the user's effective ids, mkdtemp for the private directory.
#include "korva/hand_off_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "korva/hand_off_files.h"
#include "platform/hand_off_contract.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

bool can_write(const char* path) {
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// True when the file found at `path` is a regular file this user can write.
bool can_write_found(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         can_write(path.c_str());
}

// True when `name` in `directory` is missing, or a regular file this user
// can write: the menu can then write over it, or (in a directory it may
// write) create or replace it.
bool can_write_file(const fs::path& directory, std::string_view name) {
  const std::optional<std::string> found = find_name(directory, name);
  return !found || can_write_found(directory / *found);
}

// The menu can hand off in its own directory: it can create and delete
// 0Z.BAT there (a directory it may write, on a file system that is not
// read-only), and write over the one it finds.
bool can_hand_off_in(const fs::path& directory) {
  return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
         can_write_file(directory, hand_off::kBatchFileName);
}

// A fresh directory of this user's own, in the first place that takes one.
std::optional<fs::path> make_private_directory(std::string& error) {
  std::vector<std::string> places;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      places.emplace_back(value);
    }
  }
  places.emplace_back("/tmp");
  for (const std::string& place : places) {
    std::string name = (fs::path(place) / "korva-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) {
      return fs::path(name);
    }
    error = "cannot make a directory for the hand-off in " + place + ": " +
            std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<HandOffPlace> HandOffPlace::take(const fs::path& menu_directory,
                                                 std::string& error) {
  std::unique_ptr<HandOffPlace> place(new HandOffPlace());
  place->lock_fd_ =
      ::open(menu_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A lock that cannot be taken (held, or a file system without flock)
  // cannot promise that the directory is this korva's alone.
  const bool holds_lock =
      place->lock_fd_ >= 0 && flock(place->lock_fd_, LOCK_EX | LOCK_NB) == 0;
  if (holds_lock && can_hand_off_in(menu_directory)) {
    return place;
  }
  place->private_directory_ = make_private_directory(error);
  if (!place->private_directory_) {
    return nullptr;
  }
  return place;
}

HandOffPlace::~HandOffPlace() {
  if (private_directory_) {
    std::error_code ignored;
    fs::remove_all(*private_directory_, ignored);
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
  }
}

bool is_read_only_for_user(const fs::path& menu_directory) {
  const bool can_create =
      faccessat(AT_FDCWD, menu_directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // This runs before every start of the menu: an entry file under its own
  // name costs one lstat and one access check, on a path built in place.
  std::string path = menu_directory.string() + "/?";
  for (const char letter : hand_off::kEntryLetters) {
    path.back() = letter;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || !can_write(path.c_str())) {
        return true;
      }
      continue;
    }
    const std::optional<std::string> found =
        find_name(menu_directory, std::string_view(&letter, 1));
    if (found ? !can_write_found(menu_directory / *found) : !can_create) {
      return true;
    }
  }
  return false;
}

}  // namespace korva::wrapper
