// The hand-off place on POSIX: the menu directory opened by a walk from "/"
// and held, flock on it, access checks with the user's effective ids
// through its descriptor, and the private directory made by mkdtemp, then
// judged, used and removed through its own descriptor.
#include "wrapper/hand_off_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/shown_table.h"
#include "host/crash_cleanup.h"
#include "host/directory_listing.h"
#include "host/root_user.h"
#include "host/umask_guard.h"
#include "operator_tools/user_access.h"
#include "terminal/visible_text.h"
#include "wrapper/hand_off_files.h"

namespace korva::wrapper {

using terminal::as_visible;
using terminal::shown_name;

using operator_tools::user_name;

namespace fs = std::filesystem;

namespace {

constexpr mode_t kGroupOrOtherWrite = S_IWGRP | S_IWOTH;

// True when this user may write `name` in the directory held.
bool can_write(const host::HeldDirectory& directory, const char* name) {
  return faccessat(directory.fd(), name, W_OK, AT_EACCESS) == 0;
}

// True when the user may create and delete files in the directory held.
bool can_write_directory(const host::HeldDirectory& directory) {
  return faccessat(directory.fd(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// What the hand-off rule looks at in the directory held; nothing when it
// cannot be looked at.
std::optional<HandOffFacts> hand_off_facts(
    const host::HeldDirectory& directory) {
  struct stat st {};
  if (fstat(directory.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  HandOffFacts facts;
  facts.directory_owner = st.st_uid;
  facts.directory_mode = st.st_mode;
  facts.may_write_directory = can_write_directory(directory);
  if (const auto name = find_name(directory, hand_off::kBatchFileName)) {
    struct stat file {};
    if (fstatat(directory.fd(), name->c_str(), &file, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return std::nullopt;  // there a moment ago: someone is at work there
    }
    facts.batch_file = HandOffFacts::BatchFile{
        .owner = file.st_uid,
        .mode = file.st_mode,
        .links = file.st_nlink,
        .may_write =
            S_ISREG(file.st_mode) && can_write(directory, name->c_str())};
  }
  return facts;
}

// The menu can hand off in its own directory: nobody else can plant or
// change a 0Z.BAT there, and the menu can create, delete and write it.
bool can_hand_off_in(const host::HeldDirectory& directory) {
  const std::optional<HandOffFacts> facts = hand_off_facts(directory);
  return facts && is_users_alone(*facts, geteuid());
}

// The system refuses korva a descriptor: its own limit, or the system's.
bool is_out_of_descriptors(int cause) {
  return cause == EMFILE || cause == ENFILE;
}

// A private directory made and held, and its name in the place it was
// made in.
struct MadePrivate {
  host::HeldDirectory directory;
  std::string name;
};

// Makes a fresh directory in `parent` that only this user can enter, mode
// 0700 whatever the umask; why not when it cannot. The directory is judged
// on its descriptor once it is open, and so is the directory it was made
// in (its ".."), so that no name swapped in between can pass. Holds no
// descriptor but the new directory's: under a tight limit on open files
// the menu needs every other one.
OrProblem<MadePrivate> make_private_directory_in(const std::string& parent) {
  const std::string shown_parent = shown_name(parent);
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = 0;
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": not a directory"};
  }
  if (const auto problem = private_parent_problem(st, geteuid())) {
    errno = 0;
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": " + *problem};
  }
  std::string name = (fs::path(parent) / "korva-XXXXXX").string();
  const char* made = nullptr;
  int cause = 0;
  {
    // korva runs one thread: the mask is its own for this one call.
    const host::UmaskGuard mask(S_IRWXG | S_IRWXO);
    made = mkdtemp(name.data());
    cause = errno;
  }
  if (made == nullptr) {
    Problem problem{"cannot make a directory for the hand-off in " +
                    shown_parent + ": " + std::strerror(cause)};
    errno = cause;
    return problem;
  }
  host::UniqueFd fd(
      ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open() && is_out_of_descriptors(errno)) {
    // korva's own failure, not the directory's: what it made goes again.
    const int refused = errno;
    Problem problem{"cannot open the directory made for the hand-off, " +
                    as_visible(name) + ": " + std::strerror(refused)};
    rmdir(name.c_str());
    errno = refused;
    return problem;
  }
  struct stat made_st {};
  struct stat made_in {};
  const bool is_own = fd.is_open() && fstat(fd.get(), &made_st) == 0 &&
                      S_ISDIR(made_st.st_mode) && made_st.st_uid == geteuid() &&
                      fchmod(fd.get(), S_IRWXU) == 0;
  if (!is_own || fstatat(fd.get(), "..", &made_in, 0) != 0 ||
      !is_fit_private_parent(made_in, geteuid())) {
    errno = 0;
    return Problem{"the directory made for the hand-off, " + shown_name(name) +
                   ", is not this user's own; not used"};
  }
  std::string base = fs::path(name).filename().string();
  return MadePrivate{host::HeldDirectory(std::move(fd), std::move(name)),
                     std::move(base)};
}

// A fresh directory of this user's own, in the first place that takes one.
// Why not, from the last place tried, when none does.
OrProblem<MadePrivate> make_private_directory() {
  OrProblem<MadePrivate> made = Problem{};
  for (const std::string& place : private_parent_candidates(
           std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"))) {
    made = make_private_directory_in(place);
    if (std::holds_alternative<MadePrivate>(made)) {
      return made;
    }
    // Another place would be refused the same.
    if (is_out_of_descriptors(errno)) {
      break;
    }
  }
  return made;
}

// Removes what lies in the directory held (the menu makes files only),
// without following a name out of it.
void remove_entries(const host::HeldDirectory& directory) {
  std::vector<std::string> names;
  {
    host::DirectoryListing entries(directory.fd());
    while (const std::optional<std::string_view> name = entries.next()) {
      if (*name != "." && *name != "..") {
        names.emplace_back(*name);
      }
    }
  }
  for (const std::string& name : names) {
    unlinkat(directory.fd(), name.c_str(), 0);
  }
}

}  // namespace

bool is_users_alone(const HandOffFacts& facts, uid_t user) {
  if (!facts.may_write_directory ||
      !host::is_user_or_root(facts.directory_owner, user) ||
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

std::optional<std::string> private_parent_problem(const struct stat& parent,
                                                  uid_t user) {
  if (!S_ISDIR(parent.st_mode)) {
    return "not a directory";
  }
  const bool is_trusted_owner = host::is_user_or_root(parent.st_uid, user);
  if ((parent.st_mode & S_ISVTX) != 0) {
    if (is_trusted_owner) {
      return std::nullopt;
    }
    return "it is sticky, but its owner " + user_name(parent.st_uid) +
           " could move what is made there";
  }
  if (parent.st_uid != user) {
    return "it is " + user_name(parent.st_uid) +
           "'s and not sticky, so they could move what is made there";
  }
  if ((parent.st_mode & kGroupOrOtherWrite) != 0) {
    return "others may write there and it is not sticky";
  }
  return std::nullopt;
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

std::optional<WalkedDirectory> open_walking(const fs::path& path, uid_t user) {
  // Every step but the last needs only to be passed through; two are held
  // at a time.
  host::UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path way = "/";
  std::vector<std::string> names;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty()) {
      names.push_back(part.string());
    }
  }
  // The directories above the menu's, each with the owner of the name
  // followed out of it.
  std::vector<host::WayStep> steps;
  struct stat here {};
  if (at.is_open() && fstat(at.get(), &here) != 0) {
    at = host::UniqueFd(-1);
  }
  for (std::size_t i = 0; at.is_open() && i < names.size(); ++i) {
    const bool is_last = i + 1 == names.size();
    host::UniqueFd next(openat(
        at.get(), names[i].c_str(),
        (is_last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat there {};
    if (next.is_open() && fstat(next.get(), &there) != 0) {
      next = host::UniqueFd(-1);
    }
    steps.push_back(
        {way.string(), here.st_uid, here.st_gid, here.st_mode,
         next.is_open() ? std::optional<uid_t>(there.st_uid) : std::nullopt});
    at = std::move(next);
    here = there;
    way /= names[i];
  }
  if (at.is_open() && names.empty()) {
    at = host::UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (at.is_open()) {
    std::optional<fs::path> movable_at;
    if (const auto why = host::first_repointable(steps, user)) {
      movable_at = steps[why->step].path;
    }
    return WalkedDirectory{host::HeldDirectory(std::move(at), path),
                           movable_at};
  }
  // A link, a name that changed under the walk, or no descriptor for the
  // next step: the directory that the name leads to now, which cannot count
  // as fixed.
  std::optional<host::HeldDirectory> opened = host::HeldDirectory::open(path);
  if (!opened) {
    return std::nullopt;
  }
  return WalkedDirectory{std::move(*opened), way};
}

std::variant<WalkedDirectory, DirectoryRefusal> walk_to_menu(
    const fs::path& directory, const fs::path& full) {
  std::optional<WalkedDirectory> walked = open_walking(full, geteuid());
  if (walked) {
    return std::move(*walked);
  }
  const int cause = errno;
  // The name only chooses the words: nothing is done with what it finds.
  // What cannot be looked at is as good as missing, as a look by name
  // always said.
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) {
    return DirectoryRefusal{
        Problem{"no such directory: " + shown_name(directory)}, true};
  }
  if (!S_ISDIR(st.st_mode)) {
    return DirectoryRefusal{
        Problem{"not a directory: " + shown_name(directory)}, true};
  }
  return DirectoryRefusal{
      Problem{"cannot read the directory " + shown_name(directory) + ": " +
              std::strerror(cause)},
      false};
}

std::optional<Problem> listing_problem(const host::HeldDirectory& held,
                                       const fs::path& directory) {
  int cause = 0;
  {
    host::DirectoryListing entries(held.fd());
    while (entries.next()) {
    }
    cause = entries.error();
  }
  if (cause == 0) {
    return std::nullopt;
  }
  return Problem{"cannot read the directory " + shown_name(directory) + ": " +
                 std::strerror(cause)};
}

OrProblem<std::unique_ptr<HandOffPlace>> HandOffPlace::take(
    const fs::path& menu_directory) {
  std::optional<WalkedDirectory> walked =
      open_walking(menu_directory, geteuid());
  if (!walked) {
    return Problem{"cannot open the menu directory " +
                   as_visible(menu_directory.string()) + ": " +
                   std::strerror(errno)};
  }
  return take(std::move(*walked));
}

OrProblem<std::unique_ptr<HandOffPlace>> HandOffPlace::take(
    WalkedDirectory walked) {
  std::unique_ptr<HandOffPlace> place(new HandOffPlace());
  const bool is_movable = walked.movable_at.has_value();
  place->menu_.emplace(std::move(walked.directory));
  // A lock that cannot be taken (held, or a file system without flock)
  // cannot promise that the directory is this korva's alone; a path that
  // someone else can re-point could lead korva's next look elsewhere.
  const bool holds_lock = flock(place->menu_->fd(), LOCK_EX | LOCK_NB) == 0;
  if (holds_lock && !is_movable && can_hand_off_in(*place->menu_)) {
    return place;
  }
  OrProblem<MadePrivate> made = make_private_directory();
  if (auto* problem = std::get_if<Problem>(&made)) {
    return std::move(*problem);
  }
  MadePrivate& made_private = std::get<MadePrivate>(made);
  place->private_.emplace(std::move(made_private.directory));
  place->private_name_ = std::move(made_private.name);
  // A crash of korva's removes it too: nothing but the menu's 0Z.BAT and a
  // locked menu's table of what it showed is ever written there.
  const std::string batch_name(hand_off::kBatchFileName);
  const std::string table_name(hand_off::kShownTableFileName);
  const char* const known_files[] = {batch_name.c_str(), table_name.c_str()};
  host::on_crash_remove_directory(place->private_->fd(),
                                  place->private_name_.c_str(), known_files,
                                  static_cast<int>(std::size(known_files)));
  return place;
}

HandOffPlace::~HandOffPlace() {
  // Let go first: under a tight limit on open files the removal needs the
  // descriptors.
  menu_.reset();
  if (!private_) {
    return;
  }
  host::forget_crash_directory();
  remove_entries(*private_);
  // The directory it lies in now, found from itself; only the one held goes.
  const host::UniqueFd parent(
      openat(private_->fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat held {};
  struct stat named {};
  if (parent.is_open() && fstat(private_->fd(), &held) == 0 &&
      fstatat(parent.get(), private_name_.c_str(), &named,
              AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlinkat(parent.get(), private_name_.c_str(), AT_REMOVEDIR);
  }
}

bool is_read_only_for_user(const host::HeldDirectory& menu_directory) {
  const bool can_create = can_write_directory(menu_directory);
  // This runs before every start of the menu: an entry file under its own
  // name costs one lstat and one access check, through the descriptor.
  for (const char letter : hand_off::kEntryLetters) {
    const char name[] = {letter, '\0'};
    struct stat st {};
    if (fstatat(menu_directory.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode) || !can_write(menu_directory, name)) {
        return true;
      }
      continue;
    }
    const std::optional<std::string> found =
        find_name(menu_directory, std::string_view(name, 1));
    if (!found) {
      if (!can_create) {
        return true;
      }
      continue;
    }
    if (fstatat(menu_directory.fd(), found->c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || !can_write(menu_directory, found->c_str())) {
      return true;
    }
  }
  return false;
}

bool is_read_only_for_user(const fs::path& menu_directory) {
  const std::optional<host::HeldDirectory> held =
      host::HeldDirectory::open(menu_directory);
  return !held || is_read_only_for_user(*held);
}

}  // namespace korva::wrapper
