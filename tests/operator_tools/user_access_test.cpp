// The user database as a static build reads it, held against the name
// service on the accounts every Debian system has in /etc/passwd.
#include "operator_tools/user_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korva::operator_tools {
namespace {

// Each name is resolved twice, through files:: and through the plain functions, and the answers
// are compared field by field, so the expected values come from the machine itself and not from
// constants.
TEST(UserDatabaseFiles, ReadsTheAccountsAsTheNameServiceGivesThem) {
  for (const std::string name : {"root", "0", "nobody", "no-such-user-x"}) {
    SCOPED_TRACE(name);
    std::optional<UserIds> from_files = files::look_up_user(name);
    std::optional<UserIds> from_service = look_up_user(name);
    // Both sides must agree on whether the user exists before either result is dereferenced below.
    ASSERT_EQ(from_files.has_value(), from_service.has_value());
    if (from_files) {
      EXPECT_EQ(from_files->name, from_service->name);
      EXPECT_EQ(from_files->uid, from_service->uid);
      EXPECT_EQ(from_files->gid, from_service->gid);
      // The two sources may list the same groups in different orders, so both lists are sorted
      // first.
      std::sort(from_files->groups.begin(), from_files->groups.end());
      std::sort(from_service->groups.begin(), from_service->groups.end());
      EXPECT_EQ(from_files->groups, from_service->groups);
    }
    const std::optional<AccountEntry> files_entry = files::account_entry(name);
    const std::optional<AccountEntry> service_entry = account_entry(name);
    ASSERT_EQ(files_entry.has_value(), service_entry.has_value());
    if (files_entry) {
      EXPECT_EQ(files_entry->home, service_entry->home);
      EXPECT_EQ(files_entry->shell, service_entry->shell);
    }
  }
  EXPECT_EQ(files::user_name(0), "root");
  EXPECT_EQ(files::group_name(0), "root");
  // An id without an account comes back as its decimal digits. 4000000000 does not fit a signed
  // 32-bit int, where it would print as -294967296.
  EXPECT_EQ(files::user_name(4'000'000'000U), "4000000000");
  EXPECT_EQ(files::group_name(4'000'000'000U), "4000000000");
  EXPECT_EQ(files::accounts_with_home("/root"), accounts_with_home("/root"));
}

}  // namespace
}  // namespace korva::operator_tools
