// The user database through the C library's name service (getpwnam_r,
// getgrouplist), or, in a static build, read from /etc/passwd and
// /etc/group themselves: a static program that loads the name service's
// modules (systemd's among them) crashes in them. The access rule itself is
// plain arithmetic on the mode bits.
#include "wrapper/user_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>

#include "host/root_user.h"

namespace korva::wrapper {

namespace {

// Turns account names and ids into user facts and judges file access from them. One family of
// helpers scans the passwd and group files line by line and the other asks the C library;
// KORVA_USER_DATABASE_FILES picks which of them the public functions forward to, so both must give
// results of the same shape. The ids and groups gathered by a lookup or by this_user are then held
// against the owner, group and mode from ownership_of in may. No state of its own is kept between
// calls, so each lookup reads the database anew.
constexpr char kPasswordFile[] = "/etc/passwd";
constexpr char kGroupFile[] = "/etc/group";

// The views point into the caller's text, which must outlive them. Empty fields are kept, so
// "a::b" gives three, and an empty line gives one empty field.
std::vector<std::string_view> fields_of(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t end = line.find(separator);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) {
      return fields;
    }
    line.remove_prefix(end + 1);
  }
}

// The whole text must be the number: "12a", an empty field and a value too large for the type all
// give nothing, so a damaged id is never taken for a shorter one or for 0.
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

// Each line of a colon-separated database with at least `width` fields;
// comments and "+" or "-" lines (old NIS hooks) are passed over.
template <typename Visit>
void for_each_entry(const char* path, std::size_t width, Visit visit) {
  // A file that cannot be opened yields no lines, so callers see it as a database without entries.
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '+' || line[0] == '-') {
      continue;
    }
    const std::vector<std::string_view> fields = fields_of(line, ':');
    // A visitor returns true to end the scan. Its fields are views into `line`, which the next
    // getline overwrites, so whatever it keeps must be copied.
    if (fields.size() >= width && visit(fields)) {
      return;
    }
  }
}

struct PasswordEntry {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The entry whose name is `key`, or else whose user id it is.
std::optional<PasswordEntry> password_entry(std::string_view key) {
  std::optional<PasswordEntry> by_name;
  std::optional<PasswordEntry> by_number;
  const std::optional<uid_t> key_number = number_of<uid_t>(key);
  for_each_entry(kPasswordFile, 4, [&](const auto& fields) {
    const auto uid = number_of<uid_t>(fields[2]);
    const auto gid = number_of<gid_t>(fields[3]);
    if (!uid || !gid) {
      return false;
    }
    PasswordEntry entry{std::string(fields[0]), *uid, *gid};
    // A name ends the scan but a matching number does not: for key "1000", an account with uid
    // 1000 on an early line still loses to a later account named "1000". Among equal uids the
    // first line wins.
    if (fields[0] == key) {
      by_name = entry;
      return true;
    }
    if (key_number && *uid == *key_number && !by_number) {
      by_number = entry;
    }
    return false;
  });
  return by_name ? by_name : by_number;
}

[[maybe_unused]] std::optional<UserIds> files_look_up_user(
    const std::string& name) {
  const std::optional<PasswordEntry> entry = password_entry(name);
  if (!entry) {
    return std::nullopt;
  }
  // The primary group comes from the passwd entry, since the group file need not list the user as
  // its member. The search below keeps it from being added twice when it does.
  UserIds user{entry->name, entry->uid, entry->gid, {entry->gid}};
  for_each_entry(kGroupFile, 4, [&](const auto& fields) {
    const auto gid = number_of<gid_t>(fields[2]);
    if (!gid) {
      return false;
    }
    for (const std::string_view member : fields_of(fields[3], ',')) {
      if (member == user.name &&
          std::find(user.groups.begin(), user.groups.end(), *gid) ==
              user.groups.end()) {
        user.groups.push_back(*gid);
      }
    }
    return false;
  });
  return user;
}

[[maybe_unused]] std::string files_user_name(uid_t uid) {
  // The decimal id stands in when no entry matches, so the caller always has something to show.
  std::string name = std::to_string(uid);
  for_each_entry(kPasswordFile, 3, [&](const auto& fields) {
    if (number_of<uid_t>(fields[2]) == uid) {
      name = fields[0];
      return true;
    }
    return false;
  });
  return name;
}

[[maybe_unused]] std::string files_group_name(gid_t gid) {
  std::string name = std::to_string(gid);
  for_each_entry(kGroupFile, 3, [&](const auto& fields) {
    if (number_of<gid_t>(fields[2]) == gid) {
      name = fields[0];
      return true;
    }
    return false;
  });
  return name;
}

[[maybe_unused]] std::optional<AccountEntry> files_account_entry(
    const std::string& name) {
  std::optional<AccountEntry> found;
  // Seven fields are required because the home directory is field 5 and the shell field 6, counted
  // from 0.
  for_each_entry(kPasswordFile, 7, [&](const auto& fields) {
    if (fields[0] == name) {
      found = AccountEntry{std::string(fields[5]), std::string(fields[6])};
      return true;
    }
    return false;
  });
  return found;
}

[[maybe_unused]] std::vector<std::string> files_accounts_with_home(
    const std::string& home) {
  std::vector<std::string> names;
  for_each_entry(kPasswordFile, 7, [&](const auto& fields) {
    // Compared as plain text: "/home/a/" does not match "/home/a". The scan goes on, since several
    // accounts may share a home.
    if (fields[5] == home) {
      names.emplace_back(fields[0]);
    }
    return false;
  });
  return names;
}

// Room for the strings of one entry. The passwd and group structs point into this buffer, so
// results are copied out before it goes.
constexpr std::size_t kEntryBufferSize = 16384;

[[maybe_unused]] std::optional<AccountEntry> service_account_entry(
    const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  // The call returns 0 for an unknown name too; only the null `found` tells that case.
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
  // The cursor of getpwent belongs to the whole process: it is rewound before the loop and closed
  // after it, and each call may overwrite the last entry, hence the copied names.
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
    // Tried as a number only after the name failed, the same precedence as in password_entry.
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
    if (getgrouplist(entry.pw_name, entry.pw_gid, user.groups.data(), &count) >=
        0) {
      user.groups.resize(static_cast<std::size_t>(count));
      return user;
    }
    // A negative result means the array was too small. Doubling guarantees growth even if `count`
    // was not raised: with 40 groups, 32 are offered first, then 64, and the list is cut to the 40
    // filled in.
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
std::optional<UserIds> look_up_user(const std::string& name) {
  return files_look_up_user(name);
}
std::string user_name(uid_t uid) { return files_user_name(uid); }
std::string group_name(gid_t gid) { return files_group_name(gid); }
std::optional<AccountEntry> account_entry(const std::string& name) {
  return files_account_entry(name);
}
std::vector<std::string> accounts_with_home(const std::string& home) {
  return files_accounts_with_home(home);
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

// Uses the effective ids, those the kernel judges access by, not the ids of whoever started the
// process.
UserIds this_user() {
  UserIds user;
  user.uid = geteuid();
  user.gid = getegid();
  user.name = user_name(user.uid);
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    // The second call can fail if the group list changed in between; its -1 becomes an empty list
    // instead of a huge size.
    user.groups.resize(static_cast<std::size_t>(
        std::max(0, getgroups(count, user.groups.data()))));
  }
  // getgroups may leave out the effective group, so it is added here. A duplicate does no harm to
  // the membership search in may.
  user.groups.push_back(user.gid);
  return user;
}

// `file.mode` must carry the file type as well as the permission bits, since the root case asks
// whether it is a directory.
bool may(const UserIds& user, const FileOwnership& file, Access access) {
  const auto bit = static_cast<mode_t>(access);
  if (user.uid == host::kRootUid) {
    // Root reads and writes anything, and searches any directory; it runs
    // a file only where some execute bit is set.
    return access != Access::kSearch || S_ISDIR(file.mode) ||
           (file.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  }
  // The first class that fits decides alone, with no falling through to a wider one. With mode
  // 0077 the owner is refused reading, as 04 shifted by 6 is 0400 and that bit is clear, though
  // everyone else may read.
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

std::optional<FileOwnership> ownership_of(const std::string& path) {
  struct stat status {};
  // lstat does not follow a symbolic link: for a link, the owner and mode are those of the link
  // itself.
  if (lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileOwnership{status.st_uid, status.st_gid, status.st_mode};
}

}  // namespace korva::wrapper
