// The user database through the C library's name service (getpwnam_r,
// getgrouplist), or, in a static build, read from /etc/passwd and
// /etc/group themselves (fgetpwent, fgetgrent): a static program that loads
// the name service's modules (systemd's among them) crashes in them. The access
// rule itself is plain arithmetic on the mode bits.
#include "operator_tools/user_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <variant>

#include "host/held_directory.h"
#include "host/root_user.h"

namespace korva::operator_tools {

namespace {

constexpr char kPasswordFile[] = "/etc/passwd";
constexpr char kGroupFile[] = "/etc/group";

// A database file opened for reading, closed on every way out.
using DatabaseFile = std::unique_ptr<FILE, int (*)(FILE*)>;

DatabaseFile open_database(const char* path) {
  // The "e" in the mode sets close-on-exec, so a program started meanwhile does not inherit the
  // descriptor. A failed open gives a null pointer, for which the deleter is not run.
  return {std::fopen(path, "re"), &std::fclose};
}

// "+" and "-" entries are old NIS hooks, no accounts.
bool is_account(const char* name) {
  return name != nullptr && name[0] != '+' && name[0] != '-';
}

// Each account of /etc/passwd, in the file's order, until `visit` says it
// has found what it looked for. The C library parses the lines: comments and
// malformed lines are passed over.
template <typename Visit>
void for_each_password_entry(Visit visit) {
  const DatabaseFile file = open_database(kPasswordFile);
  if (!file) {
    return;
  }
  // fgetpwent hands out the same static storage at each call, so `visit` must copy what it wants
  // to keep: the strings are overwritten by the next line read.
  while (const passwd* entry = ::fgetpwent(file.get())) {
    if (is_account(entry->pw_name) && visit(*entry)) {
      return;
    }
  }
}

// Each group of /etc/group, as for_each_password_entry.
template <typename Visit>
void for_each_group_entry(Visit visit) {
  const DatabaseFile file = open_database(kGroupFile);
  if (!file) {
    return;
  }
  while (const group* entry = ::fgetgrent(file.get())) {
    if (is_account(entry->gr_name) && visit(*entry)) {
      return;
    }
  }
}

// The whole text has to be the number: for an unsigned id "1000" gives 1000, while "1000x", "-1",
// an empty text and a value too large for the type all give nothing.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
  Number number{};
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() ||
      text.empty()) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

namespace files {

// Two passes: the first over the accounts to settle who is meant, the second over the groups to
// collect the memberships. A file that cannot be opened counts as empty, so without the password
// file nobody is found, and without the group file the user keeps the primary group alone.
std::optional<UserIds> look_up_user(const std::string& name) {
  std::optional<UserIds> by_name;
  std::optional<UserIds> by_number;
  const std::optional<uid_t> number = number_of<uid_t>(name);
  for_each_password_entry([&](const passwd& entry) {
    // The primary group goes in here because the group file need not list a user as a member of
    // it.
    UserIds user{entry.pw_name, entry.pw_uid, entry.pw_gid, {entry.pw_gid}};
    if (name == entry.pw_name) {
      by_name = std::move(user);
      return true;
    }
    // A match by number does not end the scan, since a later line may have the number as its name,
    // and the name wins. Of several accounts that share the id, the first in the file is kept.
    if (number && entry.pw_uid == *number && !by_number) {
      by_number = std::move(user);
    }
    return false;
  });
  std::optional<UserIds> user =
      by_name ? std::move(by_name) : std::move(by_number);
  if (!user) {
    return std::nullopt;
  }
  for_each_group_entry([&](const group& entry) {
    for (char* const* member = entry.gr_mem;
         member != nullptr && *member != nullptr; ++member) {
      // Compared with the name from the account's own line, not with the argument, which may have
      // been a number. The search keeps a group from being added twice, as when the primary group
      // also lists the user.
      if (user->name == *member &&
          std::find(user->groups.begin(), user->groups.end(), entry.gr_gid) ==
              user->groups.end()) {
        user->groups.push_back(entry.gr_gid);
      }
    }
    return false;
  });
  return user;
}

std::string user_name(uid_t uid) {
  // The number stands unless an entry replaces it, so the caller gets a printable text even for an
  // id without an account.
  std::string name = std::to_string(uid);
  for_each_password_entry([&](const passwd& entry) {
    if (entry.pw_uid == uid) {
      name = entry.pw_name;
      return true;
    }
    return false;
  });
  return name;
}

std::string group_name(gid_t gid) {
  std::string name = std::to_string(gid);
  for_each_group_entry([&](const group& entry) {
    if (entry.gr_gid == gid) {
      name = entry.gr_name;
      return true;
    }
    return false;
  });
  return name;
}

std::optional<AccountEntry> account_entry(const std::string& name) {
  std::optional<AccountEntry> found;
  for_each_password_entry([&](const passwd& entry) {
    if (name == entry.pw_name) {
      // A std::string must not be built from a null pointer, so a missing field becomes an empty
      // text.
      found = AccountEntry{entry.pw_dir != nullptr ? entry.pw_dir : "",
                           entry.pw_shell != nullptr ? entry.pw_shell : ""};
      return true;
    }
    return false;
  });
  return found;
}

std::vector<std::string> accounts_with_home(const std::string& home) {
  std::vector<std::string> names;
  for_each_password_entry([&](const passwd& entry) {
    if (entry.pw_dir != nullptr && home == entry.pw_dir) {
      names.emplace_back(entry.pw_name);
    }
    // The scan goes on after a match because several accounts can share a home. The comparison is
    // of plain text: "/srv/x/" does not match "/srv/x".
    return false;
  });
  return names;
}

}  // namespace files

namespace {

// Room for the strings of one entry, to which its pointers lead. An entry that needs more makes
// the lookup fail, and the callers below treat that as not found.
constexpr std::size_t kEntryBufferSize = 16384;

// The service_ functions are called only in the build that takes the #else branch below; the
// attribute keeps the other build free of warnings about unused functions.
[[maybe_unused]] std::optional<AccountEntry> service_account_entry(
    const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  // A missing account is reported as success with `found` left null, so both have to be tested. An
  // error of the lookup ends up as the same empty result.
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) !=
          0 ||
      found == nullptr) {
    return std::nullopt;
  }
  return AccountEntry{entry.pw_dir != nullptr ? entry.pw_dir : "",
                      entry.pw_shell != nullptr ? entry.pw_shell : ""};
}

// The whole database, as getent passwd lists it.
[[maybe_unused]] std::vector<std::string> service_accounts_with_home(
    const std::string& home) {
  std::vector<std::string> names;
  // The position in the database is shared by the whole process: setpwent starts from the first
  // entry whatever was read before, and endpwent closes it again.
  setpwent();
  while (const passwd* entry = getpwent()) {
    if (entry->pw_dir != nullptr && home == entry->pw_dir) {
      names.emplace_back(entry->pw_name);
    }
  }
  endpwent();
  return names;
}

[[maybe_unused]] std::optional<UserIds> service_look_up_user(
    const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) !=
          0 ||
      found == nullptr) {
    // Only when no account has this name is it tried as a user id, the same precedence as in
    // files::look_up_user.
    const std::optional<uid_t> uid = number_of<uid_t>(name);
    if (!uid ||
        getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
      return std::nullopt;
    }
  }
  UserIds user{entry.pw_name, entry.pw_uid, entry.pw_gid, {}};
  int count = 32;
  for (;;) {
    user.groups.resize(static_cast<std::size_t>(count));
    const int offered = count;
    // When the array is too small the call returns -1 and may put the needed size in `count`; on
    // success `count` is the number of groups stored, and the resize cuts off the rest.
    if (getgrouplist(entry.pw_name, entry.pw_gid, user.groups.data(), &count) >=
        0) {
      user.groups.resize(static_cast<std::size_t>(count));
      return user;
    }
    // Doubling makes each round larger even where `count` was left as it was: from 32 offered with
    // 40 needed, the next round offers 64.
    count = std::max(count, offered * 2);
  }
}

[[maybe_unused]] std::string service_user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return entry.pw_name;
  }
  return std::to_string(uid);
}

[[maybe_unused]] std::string service_group_name(gid_t gid) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return entry.gr_name;
  }
  return std::to_string(gid);
}

}  // namespace

#if KORVA_USER_DATABASE_FILES
// The choice between the two sources is made at compile time, and the checks call these names
// without knowing which one answers.
std::optional<UserIds> look_up_user(const std::string& name) {
  return files::look_up_user(name);
}
std::string user_name(uid_t uid) { return files::user_name(uid); }
std::string group_name(gid_t gid) { return files::group_name(gid); }
std::optional<AccountEntry> account_entry(const std::string& name) {
  return files::account_entry(name);
}
std::vector<std::string> accounts_with_home(const std::string& home) {
  return files::accounts_with_home(home);
}
#else
std::optional<UserIds> look_up_user(const std::string& name) {
  return service_look_up_user(name);
}
std::string user_name(uid_t uid) { return service_user_name(uid); }
std::string group_name(gid_t gid) { return service_group_name(gid); }
std::optional<AccountEntry> account_entry(const std::string& name) {
  return service_account_entry(name);
}
std::vector<std::string> accounts_with_home(const std::string& home) {
  return service_accounts_with_home(home);
}
#endif

UserIds this_user() {
  UserIds user;
  user.uid = geteuid();
  user.gid = getegid();
  user.name = user_name(user.uid);
  // With a size of 0 getgroups only counts the groups and writes nothing.
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    // The second call can fail and return -1, which becomes an empty list rather than a huge size.
    user.groups.resize(static_cast<std::size_t>(
        std::max(0, getgroups(count, user.groups.data()))));
  }
  // getgroups need not include the effective group, so it is added here. It may then stand in the
  // list twice, which does not matter to a membership search.
  user.groups.push_back(user.gid);
  return user;
}

bool may(const UserIds& user, const FileOwnership& file, Access access) {
  // The values of Access are the bits of one octal digit, moved to the digit that applies. With
  // mode 0640, kRead (4) becomes 0400 for the owner and 040 for the group, both set, and stays 04
  // for others, not set.
  const auto bit = static_cast<mode_t>(access);
  if (user.uid == host::kRootUid) {
    // Root reads and writes anything, and searches any directory; it runs
    // a file only where some execute bit is set.
    return access != Access::kSearch || S_ISDIR(file.mode) ||
           (file.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  }
  // The first class that fits decides alone. An owner whose own bit is missing is refused even
  // where the group or others have it, so the order of these tests matters.
  if (file.owner == user.uid) {
    return (file.mode & (bit << 6)) != 0;
  }
  if (file.group == user.gid ||
      std::find(user.groups.begin(), user.groups.end(), file.group) !=
          user.groups.end()) {
    return (file.mode & (bit << 3)) != 0;
  }
  return (file.mode & bit) != 0;
}

// Any failure to get the status gives nothing, so a caller cannot tell a missing file from one
// that could not be looked at. The mode keeps its file type bits, which `may` needs to recognise a
// directory.
std::optional<FileOwnership> ownership_of(const std::string& path) {
  const host::OrSystemError<struct stat> status =
      host::status_in(AT_FDCWD, path);
  const auto* found = std::get_if<struct stat>(&status);
  if (found == nullptr) {
    return std::nullopt;
  }
  return FileOwnership{found->st_uid, found->st_gid, found->st_mode};
}

}  // namespace korva::operator_tools
