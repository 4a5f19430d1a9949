// The hand-off place on POSIX: flock on the menu directory, access checks
// with the user's effective ids, lstat of what lies there, mkdtemp for the
// private directory.
#include "wrapper/hand_off_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "wrapper/hand_off_files.h"
#include "wrapper/visible_text.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kGroupOrOtherWrite = S_IWGRP | S_IWOTH;

bool can_write(const char* path) {
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// True when the file found at `path` is a regular file this user can write.
bool can_write_found(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         can_write(path.c_str());
}

// What the hand-off rule looks at in `directory`; nothing when the
// directory cannot be looked at.
std::optional<HandOffFacts> hand_off_facts(const fs::path& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  HandOffFacts facts;
  facts.directory_owner = st.st_uid;
  facts.directory_mode = st.st_mode;
  facts.may_write_directory =
      faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  if (const auto name = find_name(directory, hand_off::kBatchFileName)) {
    const fs::path path = directory / *name;
    struct stat file {};
    if (lstat(path.c_str(), &file) != 0) {
      return std::nullopt;  // there a moment ago: someone is at work there
    }
    facts.batch_file = HandOffFacts::BatchFile{
        .owner = file.st_uid,
        .mode = file.st_mode,
        .links = file.st_nlink,
        .may_write = S_ISREG(file.st_mode) && can_write(path.c_str())};
  }
  return facts;
}

// The menu can hand off in its own directory: nobody else can plant or
// change a 0Z.BAT there, and the menu can create, delete and write it.
bool can_hand_off_in(const fs::path& directory) {
  const std::optional<HandOffFacts> facts = hand_off_facts(directory);
  return facts && is_users_alone(*facts, geteuid());
}

// The system refuses korva a descriptor: its own limit, or the system's.
bool is_out_of_descriptors(int cause) {
  return cause == EMFILE || cause == ENFILE;
}

// Makes a fresh directory in `parent` that only this user can enter, mode
// 0700 whatever the umask; why not when it cannot.
OrProblem<fs::path> make_private_directory_in(const std::string& parent) {
  const std::string shown_parent = shown_name(parent);
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": not a directory"};
  }
  if (!is_fit_private_parent(st, geteuid())) {
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent +
                   ": others may write there and it is not sticky"};
  }
  std::string name = (fs::path(parent) / "korva-XXXXXX").string();
  // korva runs one thread: the mask is its own for this one call.
  const mode_t old_mask = umask(S_IRWXG | S_IRWXO);
  const char* made = mkdtemp(name.data());
  const int cause = errno;
  umask(old_mask);
  if (made == nullptr) {
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": " + std::strerror(cause)};
  }
  // Checked on the directory itself, not on its name.
  const int fd =
      ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && is_out_of_descriptors(errno)) {
    // korva's own failure, not the directory's: what it made goes again.
    const int refused = errno;
    Problem problem{"cannot open the directory made for the hand-off, " +
                    as_visible(name) + ": " + std::strerror(refused)};
    rmdir(name.c_str());
    errno = refused;
    return problem;
  }
  struct stat made_st {};
  const bool is_own = fd >= 0 && fstat(fd, &made_st) == 0 &&
                      S_ISDIR(made_st.st_mode) && made_st.st_uid == geteuid() &&
                      fchmod(fd, S_IRWXU) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  if (!is_own) {
    return Problem{"the directory made for the hand-off, " + shown_name(name) +
                   ", is not this user's own; not used"};
  }
  return fs::path(name);
}

// A fresh directory of this user's own, in the first place that takes one.
// Why not, from the last place tried, when none does.
OrProblem<fs::path> make_private_directory() {
  OrProblem<fs::path> made = Problem{};
  for (const std::string& place : private_parent_candidates(
           std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"))) {
    made = make_private_directory_in(place);
    if (std::holds_alternative<fs::path>(made)) {
      return made;
    }
    // Another place would be refused the same.
    if (is_out_of_descriptors(errno)) {
      break;
    }
  }
  return made;
}

}  // namespace

bool is_users_alone(const HandOffFacts& facts, uid_t user) {
  constexpr uid_t kRoot = 0;
  if (!facts.may_write_directory ||
      (facts.directory_owner != user && facts.directory_owner != kRoot) ||
      (facts.directory_mode & kGroupOrOtherWrite) != 0) {
    return false;
  }
  if (!facts.batch_file) {
    return true;
  }
  const HandOffFacts::BatchFile& file = *facts.batch_file;
  return S_ISREG(file.mode) && file.owner == user && file.links == 1 &&
         (file.mode & kGroupOrOtherWrite) == 0 && file.may_write;
}

bool is_fit_private_parent(const struct stat& parent, uid_t user) {
  if (!S_ISDIR(parent.st_mode)) {
    return false;
  }
  if ((parent.st_mode & S_ISVTX) != 0) {
    return true;
  }
  return parent.st_uid == user && (parent.st_mode & kGroupOrOtherWrite) == 0;
}

std::vector<std::string> private_parent_candidates(const char* runtime_dir,
                                                   const char* temp_dir) {
  std::vector<std::string> places;
  for (const char* value : {runtime_dir, temp_dir}) {
    if (value != nullptr && value[0] == '/') {
      places.emplace_back(value);
    }
  }
  places.emplace_back("/tmp");
  return places;
}

OrProblem<std::unique_ptr<HandOffPlace>> HandOffPlace::take(
    const fs::path& menu_directory) {
  std::unique_ptr<HandOffPlace> place(new HandOffPlace());
  place->lock_fd_ =
      ::open(menu_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place->lock_fd_ < 0 && is_out_of_descriptors(errno)) {
    return Problem{"cannot open the menu directory " +
                   as_visible(menu_directory.string()) + ": " +
                   std::strerror(errno)};
  }
  // A lock that cannot be taken (held, or a file system without flock)
  // cannot promise that the directory is this korva's alone.
  const bool holds_lock =
      place->lock_fd_ >= 0 && flock(place->lock_fd_, LOCK_EX | LOCK_NB) == 0;
  if (holds_lock && can_hand_off_in(menu_directory)) {
    return place;
  }
  OrProblem<fs::path> made = make_private_directory();
  if (auto* problem = std::get_if<Problem>(&made)) {
    return std::move(*problem);
  }
  place->private_directory_ = std::get<fs::path>(std::move(made));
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
