// Who a user is to the file system (user id, group id, supplementary
// groups) and what the plain mode bits let that user do with a file: the
// menu as that user meets it, decided from owners and modes, so that root
// can judge it for an operator without becoming the operator. Access
// control lists are not read.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace korva::operator_tools {

struct UserIds {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group the user is in, gid among them
};

// The user `name` (or a number, as a user id) from the user database, with
// the groups a login gives it; nothing when there is no such user. A static
// build reads /etc/passwd and /etc/group alone, and does not see accounts
// of other name services (LDAP and the like).
std::optional<UserIds> look_up_user(const std::string& name);

// The home directory and login shell of user `name`, as the user database
// holds them; nothing when there is no such user.
struct AccountEntry {
  std::string home;
  std::string shell;
};
std::optional<AccountEntry> account_entry(const std::string& name);

// Every account of the user database whose home directory is `home`.
std::vector<std::string> accounts_with_home(const std::string& home);

// The same, read from /etc/passwd and /etc/group alone by the C library's
// stream readers (fgetpwent, fgetgrent), as a static build reads them: a
// static program that loads the name service's modules can crash in them.
// "+" and "-" entries (old NIS hooks) are passed over.
namespace files {
std::optional<UserIds> look_up_user(const std::string& name);
std::optional<AccountEntry> account_entry(const std::string& name);
std::vector<std::string> accounts_with_home(const std::string& home);
std::string user_name(uid_t uid);
std::string group_name(gid_t gid);
}  // namespace files

// The user this process runs as: its effective ids and its groups.
UserIds this_user();

// What a file is, as far as access goes.
struct FileOwnership {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // type and permission bits, as stat gives them
};

enum class Access { kRead = 4, kWrite = 2, kSearch = 1 };

// True when the mode bits let `user` do `access` on the file: the owner's
// bits for its owner, the group's for a member of its group, the others'
// for everybody else; root may do anything but run or search a file that
// nobody may.
bool may(const UserIds& user, const FileOwnership& file, Access access);

// The file at `path`, not followed through a link; nothing when there is
// none.
std::optional<FileOwnership> ownership_of(const std::string& path);

// The name of user `uid` or group `gid`, or the number where it has none.
std::string user_name(uid_t uid);
std::string group_name(gid_t gid);

}  // namespace korva::operator_tools
