// Each finding names the file, who can do what there, what follows for the
// menu, and what to do. The way to the directory comes first: where the
// user cannot reach it, nothing behind it is judged.
#include "operator_tools/user_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <variant>

#include "hand_off/hand_off_contract.h"
#include "host/directory_way.h"
#include "host/held_directory.h"
#include "host/name_lookup.h"
#include "host/root_user.h"
#include "operator_tools/settings.h"
#include "operator_tools/shell_escapes.h"
#include "operator_tools/shell_word.h"
#include "operator_tools/started_program_check.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

// The first directory on the way to `path` (absolute, the directory itself
// left out) through which a user other than `user` and root could re-point
// the path, as host::first_repointable judges it, and why; judged by name.
struct MovableStep {
  host::WayStep step;
  host::Repointer why;
};

std::optional<MovableStep> first_movable_on_way(const fs::path& path,
                                                uid_t user) {
  std::vector<host::WayStep> steps;
  fs::path way;
  for (const fs::path& part : path) {
    way /= part;
    const host::OrSystemError<struct stat> status =
        host::status_in(AT_FDCWD, way.native());
    const auto* found = std::get_if<struct stat>(&status);
    if (found == nullptr) {
      return std::nullopt;
    }
    const struct stat& st = *found;
    if (!steps.empty()) {
      steps.back().next_owner = st.st_uid;
    }
    if (way != path) {
      steps.push_back({way.string(), st.st_uid, st.st_gid, st.st_mode, {}});
    }
  }
  const auto why = host::first_repointable(steps, user);
  if (!why) {
    return std::nullopt;
  }
  return MovableStep{steps[why->step], *why};
}

std::string octal_mode(mode_t mode) {
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (mode & 7));
    mode >>= 3;
  }
  return text;
}

// Everybody but root who may write `file`, in words ("operator, the group
// staff and anybody"), `user` first where `user` counts; empty when nobody
// is.
std::string writers(const FileOwnership& file, const std::string& user_first,
                    const UserIds& user) {
  std::vector<std::string> names;
  if (!user_first.empty()) {
    names.push_back(user_first);
  }
  if ((file.mode & S_IWUSR) != 0 && file.owner != host::kRootUid &&
      file.owner != user.uid) {
    names.push_back("its owner " + user_name(file.owner));
  }
  if ((file.mode & S_IWGRP) != 0) {
    names.push_back("the group " + group_name(file.group));
  }
  if ((file.mode & S_IWOTH) != 0) {
    names.push_back("anybody");
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

class AccessCheck {
 public:
  AccessCheck(const fs::path& directory, const UserIds& user,
              const std::vector<EntryFile>& entries)
      : directory_(directory), user_(user), entries_(entries) {}

  std::vector<AccessFinding> run(bool can_reach_log, bool is_started_locked) {
    is_locked_ = is_started_locked;
    if (!can_reach_directory()) {
      return std::move(findings_);
    }
    const std::optional<Settings> settings = check_settings_file();
    check_entry_files();
    is_locked_ =
        is_locked_ || (settings && settings->is_locked) || is_locked_by_files();
    check_writers();
    check_help_file();
    check_path_to_menu();
    check_hand_off_place();
    if (settings && is_audit_logged(*settings, is_locked_) && !can_reach_log) {
      warn(shown_name(directory_) + ": warning: the audit log is on for " +
           user_.name +
           ", but no system log daemon listens at /dev/log: runs of "
           "commands would not be recorded");
    }
    if (is_locked_) {
      check_shell_escapes();
      for (AccessFinding& finding :
           check_started_programs(directory_, entries_, user_)) {
        findings_.push_back(std::move(finding));
      }
    }
    return std::move(findings_);
  }

  bool is_locked() const { return is_locked_; }

 private:
  void fault(std::string text) { findings_.push_back({true, std::move(text)}); }
  void warn(std::string text) { findings_.push_back({false, std::move(text)}); }

  bool may_user(const FileOwnership& file, Access access) const {
    return may(user_, file, access);
  }

  // Every directory on the way must let the user through, and the menu's
  // own must let the user list it (the menu finds its files by listing).
  bool can_reach_directory() {
    fs::path way;
    for (const fs::path& part : directory_) {
      way /= part;
      const std::optional<FileOwnership> step = ownership_of(way.string());
      if (!step) {
        continue;
      }
      if (!may_user(*step, Access::kSearch)) {
        fault(shown_name(way) + " (" + described(*step) + ") does not let " +
              user_.name + " through: korva cannot reach the menu for " +
              user_.name + "; give " + user_.name +
              " search (x) permission there");
        return false;
      }
    }
    directory_status_ = ownership_of(directory_.string());
    if (directory_status_ && !may_user(*directory_status_, Access::kRead)) {
      fault(shown_name(directory_) + " (" + described(*directory_status_) +
            ") cannot be read by " + user_.name +
            ": korva would stop, unable to list the menu's files; give " +
            user_.name + " read (r) permission there");
      return false;
    }
    return directory_status_.has_value();
  }

  // A settings file of the user's or root's that the user cannot read, or
  // one with an error, stops korva before the menu starts; the settings
  // otherwise. Anybody else's is ignored, readable or not.
  std::optional<Settings> check_settings_file() {
    const fs::path file = directory_ / kSettingsFileName;
    const std::optional<FileOwnership> status = ownership_of(file.string());
    if (status && S_ISREG(status->mode) &&
        host::is_user_or_root(status->owner, user_.uid) &&
        !may_user(*status, Access::kRead)) {
      fault(shown_name(file) + " (" + described(*status) +
            ") cannot be read by " + user_.name +
            ": korva would not start for " + user_.name + "; give " +
            user_.name + " read (r) permission");
      return std::nullopt;
    }
    const SettingsLoad load = load_settings(directory_, user_);
    if (load.error) {
      fault(load.error->message + ": korva would not start for " + user_.name);
      return std::nullopt;
    }
    if (load.warning) {
      warn(*load.warning + " (for " + user_.name + ")");
    }
    if (status) {
      settings_status_ = status;
    }
    return load.settings;
  }

  void check_entry_files() {
    for (const EntryFile& entry : entries_) {
      if (!entry.exists) {
        continue;
      }
      const fs::path path = directory_ / entry.host_name;
      std::error_code error;
      const std::optional<FileOwnership> status =
          ownership_of(fs::canonical(path, error).string());
      if (!status || !S_ISREG(status->mode)) {
        continue;  // the entry reader names it
      }
      entry_status_.push_back({path, *status});
      // Checked by the user who runs korva, the entry reader has said so.
      if (!may_user(*status, Access::kRead) &&
          entry.fault != EntryFault::kUnreadable) {
        fault(shown_name(path) + " (" + described(*status) +
              ") cannot be read by " + user_.name +
              ": the menu would stop for " + user_.name + " (" +
              std::string(run_time_error_message(RunTimeError::kDiskIsFull)) +
              "); give " + user_.name + " read (r) permission");
      }
    }
  }

  // As korva decides at each start: locked where the user cannot write an
  // entry file, or create a missing one.
  bool is_locked_by_files() const {
    const bool can_create = may_user(*directory_status_, Access::kWrite) &&
                            may_user(*directory_status_, Access::kSearch);
    for (const EntryFile& entry : entries_) {
      if (!entry.exists) {
        if (!can_create) {
          return true;
        }
        continue;
      }
      bool is_writable = false;
      for (const auto& [path, status] : entry_status_) {
        if (path.filename() == entry.host_name) {
          is_writable = may_user(status, Access::kWrite);
        }
      }
      if (!is_writable) {
        return true;
      }
    }
    return false;
  }

  // Who could change the menu: whoever may write the directory, a
  // directory above it, an entry file or the settings file.
  void check_writers() {
    fs::path way;
    for (const fs::path& part : directory_.parent_path()) {
      way /= part;
      const std::optional<FileOwnership> step = ownership_of(way.string());
      // In a sticky directory (as /tmp) nobody moves what is not theirs,
      // but for the directory's owner.
      if (!step || ((step->mode & S_ISVTX) != 0 &&
                    host::is_user_or_root(step->owner, user_.uid))) {
        continue;
      }
      note_writers(
          shown_name(way), *step,
          "could put another menu in place of " + shown_name(directory_));
    }
    note_writers(shown_name(directory_), *directory_status_,
                 "could replace the entry files and the settings file, and "
                 "so change or unlock the menu");
    for (const auto& [path, status] : entry_status_) {
      note_writers(shown_name(path), status, "could change the entry");
    }
    if (settings_status_) {
      note_writers(shown_name(directory_ / kSettingsFileName),
                   *settings_status_,
                   "could change the settings and unlock the menu");
    }
  }

  // A locked menu must be out of the user's reach; any menu out of the
  // reach of everybody but root and the user.
  void note_writers(const std::string& path, const FileOwnership& status,
                    const std::string& consequence) {
    const bool is_user_writer = user_.uid != host::kRootUid && is_locked_ &&
                                may_user(status, Access::kWrite);
    const std::string others = writers(status, "", user_);
    if (others.empty() && !is_user_writer) {
      return;
    }
    const std::string who =
        is_user_writer ? writers(status, user_.name, user_) : others;
    warn(path + ": warning: " + who + " can write it (" + described(status) +
         "): " + (is_user_writer ? user_.name : std::string("they")) + " " +
         consequence + "; make it root's and writable by root alone");
  }

  void check_help_file() {
    const std::optional<std::string> found =
        host::find_name(directory_, hand_off::kHelpFileName);
    if (!found) {
      return;
    }
    const fs::path path = directory_ / *found;
    std::error_code error;
    const std::optional<FileOwnership> status =
        ownership_of(fs::canonical(path, error).string());
    if (status && !may_user(*status, Access::kRead)) {
      warn(shown_name(path) + ": warning: " + user_.name + " cannot read it (" +
           described(*status) + "): F5 would show no help; give " + user_.name +
           " read (r) permission");
    }
  }

  // A directory on the way that someone else may write could lead the path
  // to another directory in the middle of a run: korva holds the menu's
  // from the start, and hands off in a private directory.
  void check_path_to_menu() {
    const std::optional<MovableStep> movable =
        first_movable_on_way(directory_, user_.uid);
    if (!movable) {
      return;
    }
    const host::WayStep& way = movable->step;
    const FileOwnership step{way.owner, way.group, way.mode};
    std::string why;
    switch (movable->why.cause) {
      case host::RepointCause::kOwner:
        why = "belongs to " + user_name(step.owner);
        break;
      case host::RepointCause::kGroupWritable:
        why = "may be written by the group " + group_name(step.group);
        break;
      case host::RepointCause::kWorldWritable:
        why = "may be written by anybody";
        break;
      case host::RepointCause::kStickyEntry:
        why = "is sticky, but the name followed out of it is " +
              user_name(movable->why.other) + "'s";
        break;
    }
    warn(shown_name(directory_) +
         ": warning: the hand-off goes to a private directory: " +
         shown_name(way.path) + ", on the way to it, " + why + " (" +
         described(step) + "), who could re-point the path");
  }

  // Where the user cannot write the menu's directory, korva hands off in a
  // private directory, which it makes under /tmp unless the login names
  // another place.
  void check_hand_off_place() {
    if (may_user(*directory_status_, Access::kWrite)) {
      return;
    }
    const std::optional<FileOwnership> tmp = ownership_of("/tmp");
    if (tmp &&
        !(may_user(*tmp, Access::kWrite) && may_user(*tmp, Access::kSearch))) {
      warn("/tmp: warning: " + user_.name + " cannot make a directory there (" +
           described(*tmp) + "), where korva hands off for a menu " +
           user_.name +
           " cannot write; unless $XDG_RUNTIME_DIR or $TMPDIR names "
           "another place, korva would not start");
    }
  }

  void check_shell_escapes() {
    for (const EntryFile& entry : entries_) {
      if (entry.stop) {
        continue;
      }
      for (const ShellEscape& escape : shell_escapes(entry.command)) {
        warn(shown_name(directory_ / entry.host_name) + ": warning: entry " +
             entry.letter + " runs " + as_visible(escape.word) + ", " +
             std::string(escape.why) + ": " + user_.name +
             " could get a shell from this locked menu");
      }
    }
  }

  const fs::path& directory_;
  const UserIds& user_;
  const std::vector<EntryFile>& entries_;
  std::optional<FileOwnership> directory_status_;
  std::optional<FileOwnership> settings_status_;
  std::vector<std::pair<fs::path, FileOwnership>> entry_status_;
  bool is_locked_ = false;
  std::vector<AccessFinding> findings_;
};

}  // namespace

std::string described(const FileOwnership& file) {
  return "mode " + octal_mode(file.mode & 07777) + ", owner " +
         user_name(file.owner) + ", group " + group_name(file.group);
}

std::string writers_of(const FileOwnership& file, const UserIds& user) {
  const bool is_user_writer =
      user.uid != host::kRootUid && may(user, file, Access::kWrite);
  return writers(file, is_user_writer ? user.name : "", user);
}

std::vector<AccessFinding> check_menu_access(
    const fs::path& directory, const UserIds& user,
    const std::vector<EntryFile>& entries, bool can_reach_log,
    bool is_started_locked, bool* is_locked) {
  AccessCheck check(directory, user, entries);
  std::vector<AccessFinding> findings =
      check.run(can_reach_log, is_started_locked);
  if (is_locked != nullptr) {
    *is_locked = check.is_locked();
  }
  return findings;
}

}  // namespace korva::operator_tools
