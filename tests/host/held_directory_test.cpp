// What is done in a directory held by its descriptor: a fresh directory
// only this user may enter whatever the umask, its removal only while its
// name is still the one held, the lock that one holder has at a time, and
// each failure as its step and errno.
#include "host/held_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "host/umask_guard.h"
#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using test_support::held;
using test_support::TempDir;

// A fresh directory, held.
HeldDirectory fresh_in(const TempDir& place) {
  OrSystemError<MadeDirectory> made =
      make_fresh_directory((place.path() / "d-XXXXXX").string());
  EXPECT_TRUE(std::holds_alternative<MadeDirectory>(made));
  MadeDirectory& fresh = std::get<MadeDirectory>(made);
  EXPECT_TRUE(std::holds_alternative<UniqueFd>(fresh.opened));
  return {std::get<UniqueFd>(std::move(fresh.opened)), fresh.path};
}

TEST(MakeFreshDirectory, OnlyThisUserMayEnterItWhateverTheUmask) {
  TempDir place;
  const UmaskGuard open_mask(0);
  const HeldDirectory made = fresh_in(place);
  const OrSystemError<struct stat> status = status_of(made);
  ASSERT_TRUE(std::holds_alternative<struct stat>(status));
  EXPECT_EQ(std::get<struct stat>(status).st_mode & 07777, 0700U);
  EXPECT_EQ(std::get<SystemError>(make_fresh_directory(
                (place.path() / "missing" / "d-XXXXXX").string())),
            (SystemError{kMakeDirectoryStep, ENOENT}));
}

// The files go, the directory too while its name is still the one held; a
// directory moved away and another put under its name stays.
TEST(RemoveHeldDirectory, RemovesOnlyTheDirectoryHeld) {
  for (const bool is_replaced : {false, true}) {
    SCOPED_TRACE(is_replaced ? "replaced" : "in place");
    TempDir place;
    const HeldDirectory made = fresh_in(place);
    const std::string name = made.name().filename().string();
    fs::create_directory(made.name() / "sub");
    const UniqueFd file(::open((made.name() / "F").c_str(),
                               O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.is_open());
    remove_files(made);
    EXPECT_TRUE(fs::exists(made.name() / "sub"));  // files only
    EXPECT_FALSE(fs::exists(made.name() / "F"));
    fs::remove(made.name() / "sub");
    if (is_replaced) {
      fs::rename(made.name(), place.path() / "moved");
      fs::create_directory(made.name());
    }
    remove_held_directory(made, name);
    EXPECT_EQ(fs::exists(made.name()), is_replaced);
    EXPECT_EQ(fs::exists(place.path() / "moved"), is_replaced);
  }
}

TEST(LockAlone, OneHolderAtATime) {
  TempDir place;
  const HeldDirectory first = held(place.path());
  const HeldDirectory second = held(place.path());
  EXPECT_TRUE(lock_alone(first));
  EXPECT_FALSE(lock_alone(second));
}

TEST(StatusIn, TakesALinkAsItselfAndTellsTheStep) {
  TempDir place;
  fs::create_symlink("nowhere", place.path() / "link");
  const HeldDirectory directory = held(place.path());
  const OrSystemError<struct stat> link = status_in(directory, "link");
  ASSERT_TRUE(std::holds_alternative<struct stat>(link));
  EXPECT_TRUE(S_ISLNK(std::get<struct stat>(link).st_mode));
  EXPECT_EQ(std::get<SystemError>(status_in(directory, "missing")),
            (SystemError{kStatusStep, ENOENT}));
  // From the working directory, a full path's last link is not followed
  // either (the way the operator's checks look at a path by name).
  const OrSystemError<struct stat> by_path =
      status_in(AT_FDCWD, (place.path() / "link").string());
  ASSERT_TRUE(std::holds_alternative<struct stat>(by_path));
  EXPECT_TRUE(S_ISLNK(std::get<struct stat>(by_path).st_mode));
}

// Only what bears an execute bit this user has is runnable, through a link
// too; a missing file is not.
TEST(MayRun, FollowsTheExecuteBitsThroughLinks) {
  TempDir place;
  place.write_file("program", "#!/bin/sh\n");
  place.write_file("text", "words\n");
  fs::permissions(place.path() / "program", fs::perms(0755));
  fs::permissions(place.path() / "text", fs::perms(0644));
  fs::create_symlink("program", place.path() / "to-program");
  EXPECT_TRUE(may_run(place.path() / "program"));
  EXPECT_TRUE(may_run(place.path() / "to-program"));
  EXPECT_FALSE(may_run(place.path() / "text"));
  EXPECT_FALSE(may_run(place.path() / "missing"));
}

}  // namespace
}  // namespace korva::host
