// A file put in place whole: its bytes, mode and owner under the name, the
// old file's readers left with the old bytes, and on each failing step the
// name as it was and no new file left behind.
#include "host/put_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/held_directory.h"
#include "host/umask_guard.h"
#include "host/unique_fd.h"
#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using test_support::held;
using test_support::TempDir;

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct stat status_of_name(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(PutFileIn, PutsTheBytesWithTheModeGivenWhateverTheUmask) {
  for (const bool had_file : {false, true}) {
    SCOPED_TRACE(had_file ? "over a file" : "a new name");
    TempDir place;
    if (had_file) {
      place.write_file("A", "the old bytes, longer than the new");
    }
    const UmaskGuard mask(077);
    const HeldDirectory directory = held(place.path());
    EXPECT_EQ(put_file_in(directory.fd(), "A", "new",
                          {.mode = 0644, .owner = std::nullopt}),
              std::nullopt);
    EXPECT_EQ(place.read_file("A"), "new");
    EXPECT_EQ(status_of_name(place.path() / "A").st_mode & 07777, 0644U);
    EXPECT_EQ(names_in(place.path()), std::vector<std::string>{"A"});
  }
}

// The new bytes are a new file: whoever had the old one open reads the old
// bytes to their end, never a mix.
TEST(PutFileIn, AReaderOfTheOldFileKeepsTheOldBytes) {
  TempDir place;
  place.write_file("A", "old");
  const UniqueFd reader(::open((place.path() / "A").c_str(), O_RDONLY));
  ASSERT_TRUE(reader.is_open());
  const HeldDirectory directory = held(place.path());
  ASSERT_EQ(put_file_in(directory.fd(), "A", "new",
                        {.mode = 0600, .owner = std::nullopt}),
            std::nullopt);
  char bytes[8] = {};
  EXPECT_EQ(::read(reader.get(), bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes), "old");
  EXPECT_EQ(place.read_file("A"), "new");
}

// A change of owner clears the set-id bits: the owner goes first, so the
// mode given is the mode kept.
TEST(PutFileIn, GivesTheOwnerBeforeTheMode) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file another owner needs root";
  }
  TempDir place;
  const HeldDirectory directory = held(place.path());
  ASSERT_EQ(put_file_in(directory.fd(), "A", "x",
                        {.mode = 06755, .owner = FileOwner{65534, 65534}}),
            std::nullopt);
  const struct stat st = status_of_name(place.path() / "A");
  EXPECT_EQ(st.st_uid, 65534U);
  EXPECT_EQ(st.st_gid, 65534U);
  EXPECT_EQ(st.st_mode & 07777, 06755U);
}

TEST(PutFileIn, AFailedStepLeavesTheNameAsItWasAndNoNewFile) {
  const bool is_root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needs_ordinary_user;  // root is let through
    bool name_is_directory;
    bool directory_is_read_only;
    std::optional<FileOwner> owner;
    SystemError failure;
  };
  const Case cases[] = {
      {"a directory under the name",
       false,
       true,
       false,
       std::nullopt,
       {kPutInPlaceStep, EISDIR}},
      {"an owner this user may not give",
       true,
       false,
       false,
       FileOwner{0, 0},
       {kChangeOwnerStep, EPERM}},
      {"a directory this user may not write",
       true,
       false,
       true,
       std::nullopt,
       {kMakeNewFileStep, EACCES}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_ordinary_user && is_root) {
      continue;  // root may do it; the other cases still run
    }
    TempDir place;
    if (c.name_is_directory) {
      fs::create_directory(place.path() / "A");
      place.write_file("A/inside", "kept");
    } else {
      place.write_file("A", "old");
    }
    const HeldDirectory directory = held(place.path());
    if (c.directory_is_read_only) {
      ASSERT_EQ(::chmod(place.path().c_str(), 0500), 0);
    }
    EXPECT_EQ(put_file_in(directory.fd(), "A", "new",
                          {.mode = 0644, .owner = c.owner}),
              c.failure);
    ::chmod(place.path().c_str(), 0700);
    EXPECT_EQ(names_in(place.path()), std::vector<std::string>{"A"});
    if (c.name_is_directory) {
      EXPECT_EQ(place.read_file("A/inside"), "kept");
    } else {
      EXPECT_EQ(place.read_file("A"), "old");
    }
  }
}

}  // namespace
}  // namespace korva::host
