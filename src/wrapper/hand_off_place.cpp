// The hand-off place: the menu directory opened by the host's walk from "/"
// and held, its lock, access checks with the user's effective ids through
// its descriptor, and the private directory made fresh, then judged, used
// and removed through its own descriptor. The mechanics are the host's
// (host/held_directory.h, host/directory_way.h); what is fit is decided
// here.
#include "wrapper/hand_off_place.h"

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
#include "host/directory_way.h"
#include "host/name_lookup.h"
#include "host/root_user.h"
#include "host/system_error.h"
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

// What the hand-off rule looks at in the directory held; nothing when it
// cannot be looked at.
std::optional<HandOffFacts> hand_off_facts(
    const host::HeldDirectory& directory) {
  const host::OrSystemError<struct stat> status = host::status_of(directory);
  const struct stat* st = std::get_if<struct stat>(&status);
  if (st == nullptr || !S_ISDIR(st->st_mode)) {
    return std::nullopt;
  }
  HandOffFacts facts;
  facts.directory_owner = st->st_uid;
  facts.directory_mode = st->st_mode;
  facts.may_write_directory = host::may_change_entries(directory);
  if (const auto name = host::find_name(directory, hand_off::kBatchFileName)) {
    const host::OrSystemError<struct stat> found =
        host::status_in(directory, *name);
    const struct stat* file = std::get_if<struct stat>(&found);
    if (file == nullptr) {
      return std::nullopt;  // there a moment ago: someone is at work there
    }
    facts.batch_file = HandOffFacts::BatchFile{
        .owner = file->st_uid,
        .mode = file->st_mode,
        .links = file->st_nlink,
        .may_write =
            S_ISREG(file->st_mode) && host::may_write_in(directory, *name)};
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
  const host::OrSystemError<struct stat> parent_status =
      host::status_at(parent);
  const struct stat* st = std::get_if<struct stat>(&parent_status);
  if (st == nullptr || !S_ISDIR(st->st_mode)) {
    errno = 0;
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": not a directory"};
  }
  if (const auto problem = private_parent_problem(*st, geteuid())) {
    errno = 0;
    return Problem{"cannot make a directory for the hand-off in " +
                   shown_parent + ": " + *problem};
  }
  host::OrSystemError<host::MadeDirectory> fresh =
      host::make_fresh_directory((fs::path(parent) / "korva-XXXXXX").string());
  if (const auto* failure = std::get_if<host::SystemError>(&fresh)) {
    Problem problem{"cannot make a directory for the hand-off in " +
                    shown_parent + ": " + std::strerror(failure->error)};
    errno = failure->error;
    return problem;
  }
  host::MadeDirectory& made = std::get<host::MadeDirectory>(fresh);
  std::string& name = made.path;
  const auto* not_opened = std::get_if<host::SystemError>(&made.opened);
  if (not_opened != nullptr && is_out_of_descriptors(not_opened->error)) {
    // korva's own failure, not the directory's: what it made goes again.
    const int refused = not_opened->error;
    Problem problem{"cannot open the directory made for the hand-off, " +
                    as_visible(name) + ": " + std::strerror(refused)};
    host::remove_empty_directory(name);
    errno = refused;
    return problem;
  }
  const Problem not_own{"the directory made for the hand-off, " +
                        shown_name(name) +
                        ", is not this user's own; not used"};
  if (not_opened != nullptr) {
    errno = 0;
    return not_own;
  }
  host::HeldDirectory held(std::get<host::UniqueFd>(std::move(made.opened)),
                           name);
  const host::OrSystemError<struct stat> made_status = host::status_of(held);
  const struct stat* made_st = std::get_if<struct stat>(&made_status);
  const bool is_own = made_st != nullptr && S_ISDIR(made_st->st_mode) &&
                      made_st->st_uid == geteuid() &&
                      !host::set_mode(held, S_IRWXU);
  if (!is_own) {
    errno = 0;
    return not_own;
  }
  const host::OrSystemError<struct stat> made_in = host::status_in(held, "..");
  const struct stat* made_in_st = std::get_if<struct stat>(&made_in);
  if (made_in_st == nullptr || !is_fit_private_parent(*made_in_st, geteuid())) {
    errno = 0;
    return not_own;
  }
  std::string base = fs::path(name).filename().string();
  return MadePrivate{std::move(held), std::move(base)};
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

std::variant<WalkedDirectory, DirectoryRefusal> walk_to_menu(
    const fs::path& directory, const fs::path& full) {
  host::OrSystemError<WalkedDirectory> walked =
      host::open_walking(full, geteuid());
  if (auto* opened = std::get_if<WalkedDirectory>(&walked)) {
    return std::move(*opened);
  }
  const int cause = std::get<host::SystemError>(walked).error;
  // The name only chooses the words: nothing is done with what it finds.
  // What cannot be looked at is as good as missing, as a look by name
  // always said.
  const host::OrSystemError<struct stat> status = host::status_at(directory);
  const struct stat* st = std::get_if<struct stat>(&status);
  if (st == nullptr) {
    return DirectoryRefusal{
        Problem{"no such directory: " + shown_name(directory)}, true};
  }
  if (!S_ISDIR(st->st_mode)) {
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
  std::optional<host::SystemError> failure;
  {
    host::DirectoryListing entries(held.fd());
    while (entries.next()) {
    }
    failure = entries.failure();
  }
  if (!failure) {
    return std::nullopt;
  }
  return Problem{"cannot read the directory " + shown_name(directory) + ": " +
                 std::strerror(failure->error)};
}

OrProblem<std::unique_ptr<HandOffPlace>> HandOffPlace::take(
    const fs::path& menu_directory) {
  host::OrSystemError<WalkedDirectory> walked =
      host::open_walking(menu_directory, geteuid());
  if (const auto* failure = std::get_if<host::SystemError>(&walked)) {
    return Problem{"cannot open the menu directory " +
                   as_visible(menu_directory.string()) + ": " +
                   std::strerror(failure->error)};
  }
  return take(std::get<WalkedDirectory>(std::move(walked)));
}

OrProblem<std::unique_ptr<HandOffPlace>> HandOffPlace::take(
    WalkedDirectory walked) {
  std::unique_ptr<HandOffPlace> place(new HandOffPlace());
  const bool is_movable = walked.movable_at.has_value();
  place->menu_.emplace(std::move(walked.directory));
  // A lock that cannot be taken (held, or a file system without flock)
  // cannot promise that the directory is this korva's alone; a path that
  // someone else can re-point could lead korva's next look elsewhere.
  const bool holds_lock = host::lock_alone(*place->menu_);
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
  // The menu makes files only; the directory goes from where it lies now,
  // found from itself, and only the one held goes.
  host::remove_files(*private_);
  host::remove_held_directory(*private_, private_name_);
}

bool is_read_only_for_user(const host::HeldDirectory& menu_directory) {
  const bool can_create = host::may_change_entries(menu_directory);
  // A regular file this user may write.
  const auto is_writable_file = [&menu_directory](std::string_view name) {
    const host::OrSystemError<struct stat> status =
        host::status_in(menu_directory, name);
    const struct stat* st = std::get_if<struct stat>(&status);
    return st != nullptr && S_ISREG(st->st_mode) &&
           host::may_write_in(menu_directory, name);
  };
  // This runs before every start of the menu: an entry file under its own
  // name costs one lstat and one access check, through the descriptor.
  for (const char letter : hand_off::kEntryLetters) {
    const std::string name(1, letter);
    const host::OrSystemError<struct stat> status =
        host::status_in(menu_directory, name);
    if (const struct stat* st = std::get_if<struct stat>(&status)) {
      if (!S_ISREG(st->st_mode) || !host::may_write_in(menu_directory, name)) {
        return true;
      }
      continue;
    }
    const std::optional<std::string> found =
        host::find_name(menu_directory, name);
    if (!found) {
      if (!can_create) {
        return true;
      }
      continue;
    }
    if (!is_writable_file(*found)) {
      return true;
    }
  }
  return false;
}

bool is_read_only_for_user(const fs::path& menu_directory) {
  const host::OrSystemError<host::HeldDirectory> held =
      host::HeldDirectory::open(menu_directory);
  const auto* opened = std::get_if<host::HeldDirectory>(&held);
  return opened == nullptr || is_read_only_for_user(*opened);
}

}  // namespace korva::wrapper
