// The walk to a directory, name by name: what it opens, which directories it
// records on the way (links followed by the walk, never at the last name),
// and the rule that says who could have re-pointed the way; the walk that
// follows no link at all and holds what it reached (open_walking).
#include "host/directory_way.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using korva::test_support::TempDir;

// Two ids that differ from each other and from root's 0. The steps they go into are built in
// memory, so no directory on the machine has to belong to either.
constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

TEST(FirstRepointable, NamesTheFirstDirectoryAnotherUserCouldChange) {
  struct Case {
    const char* what;
    std::vector<WayStep> way;
    std::optional<Repointer> expected;
  };
  // The path is the same "d" in every step, so results are told apart by index. next_owner is
  // given separately from the next step's owner because the two can differ: a name may lead
  // through another user's link to a directory of the user's own. It is empty for the last step,
  // where no name is followed.
  const auto dir = [](uid_t owner, mode_t mode,
                      std::optional<uid_t> next_owner) {
    return WayStep{"d", owner, 0, S_IFDIR | mode, next_owner};
  };
  // Each expected Repointer holds the step's index, the cause and a user. In the group write case,
  // 02775 has the 0020 bit set at step 0, so the user is that directory's owner, 0. In the world
  // write case, 0757 gives the group no write but has the 0002 bit set, at step 1. Only for a
  // sticky entry does the user come from next_owner instead.
  const Case kCases[] = {
      {"root's and the user's own, closed to others",
       {dir(0, 0755, 0), dir(kUser, 0700, kUser), dir(kUser, 0755, {})},
       std::nullopt},
      {"a directory of another user's, even closed",
       {dir(0, 0755, kOther), dir(kOther, 0700, kUser), dir(kUser, 0755, {})},
       Repointer{1, RepointCause::kOwner, kOther}},
      {"the last directory another's",
       {dir(0, 0755, kOther), dir(kOther, 0755, {})},
       Repointer{1, RepointCause::kOwner, kOther}},
      {"group write on the way",
       {dir(0, 02775, kUser), dir(kUser, 0755, {})},
       Repointer{0, RepointCause::kGroupWritable, 0}},
      {"world write on the last directory",
       {dir(0, 0755, kUser), dir(kUser, 0757, {})},
       Repointer{1, RepointCause::kWorldWritable, kUser}},
      {"sticky and root's, the name followed the user's",
       {dir(0, 01777, kUser), dir(kUser, 0755, {})},
       std::nullopt},
      {"sticky and root's, the name followed another's (his link or his "
       "directory)",
       {dir(0, 01777, kOther), dir(kUser, 0755, {})},
       Repointer{0, RepointCause::kStickyEntry, kOther}},
      {"sticky but another's: its owner may move anything in it",
       {dir(kOther, 01777, kUser), dir(kUser, 0755, {})},
       Repointer{0, RepointCause::kOwner, kOther}},
      {"sticky and the user's, as the last directory",
       {dir(0, 0755, kUser), dir(kUser, 01777, {})},
       std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<Repointer> found = first_repointable(c.way, kUser);
    // Has to stop the case on a mismatch: the block below reads c.expected whenever something was
    // found.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->step, c.expected->step);
      EXPECT_EQ(found->cause, c.expected->cause);
      EXPECT_EQ(found->other, c.expected->other);
    }
  }
  // For root alone, another user's own directory counts too.
  const WayStep users_own[] = {dir(0, 0755, kUser), dir(kUser, 0755, {})};
  // Step 0 is root's and passes, so the answer is step 1, owned by 1000. The first case above
  // accepts such a directory when it is judged for kUser.
  ASSERT_TRUE(first_repointable(users_own, 0));
  EXPECT_EQ(first_repointable(users_own, 0)->step, 1u);
}

// What one walk gave: walk() fills exactly one of the two, so a test asserts the one it expects
// before reading it.
struct Walk {
  std::optional<OpenedWay> way;
  std::optional<WayFailure> failure;
};

Walk walk(const fs::path& path, const WayOptions& options = {}) {
  auto result = open_directory_way(path, options);
  if (auto* failure = std::get_if<WayFailure>(&result)) {
    return {std::nullopt, *failure};
  }
  // Moved out of the variant, so the opened directory passes to the caller and stays open as long
  // as the Walk does.
  return {std::get<OpenedWay>(std::move(result)), std::nullopt};
}

std::vector<std::string> paths_of(const OpenedWay& way) {
  std::vector<std::string> paths;
  for (const WayStep& step : way.steps) {
    paths.push_back(step.path);
  }
  return paths;
}

// The directories from "/" down to `path`, which holds no link.
std::vector<std::string> ancestry(const fs::path& path) {
  std::vector<std::string> paths{"/"};
  fs::path so_far = "/";
  // relative_path() leaves out the root, which is in the list already: "/tmp/x" gives "/", "/tmp"
  // and "/tmp/x".
  for (const fs::path& name : path.relative_path()) {
    so_far /= name;
    paths.push_back(so_far.string());
  }
  return paths;
}

// Compares device and inode together, as an inode number is unique only within its file system. A
// failed fstat or stat counts as not the same. stat follows links, so `path` may be spelled
// through one.
bool is_same_directory(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

TEST(OpenDirectoryWay, OpensTheDirectoryAndRecordsEachOneOnTheWay) {
  TempDir dir;
  // The temporary directory may itself lie behind a link, which would add steps that ancestry()
  // does not list.
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "a/b");
  // Neither the "." nor the trailing slash may add a step: the recorded way equals that of a/b.
  const Walk plain = walk(base / "a/./b/");
  ASSERT_TRUE(plain.way) << plain.failure->path;
  EXPECT_TRUE(is_same_directory(plain.way->directory.get(), base / "a/b"));
  EXPECT_EQ(paths_of(*plain.way), ancestry(base / "a/b"));
  EXPECT_EQ(plain.way->steps.back().next_owner, std::nullopt);
  // The name followed from "/" is the top directory above the temporary one, expected to be
  // root's.
  EXPECT_EQ(plain.way->steps.front().next_owner, std::optional<uid_t>(0));
  // ".." goes back along the way walked.
  const Walk back = walk(base / "a/b/..");
  ASSERT_TRUE(back.way);
  EXPECT_TRUE(is_same_directory(back.way->directory.get(), base / "a"));
  // A relative name starts from the working directory.
  const fs::path working = fs::current_path();
  fs::current_path(base / "a");
  const Walk relative = walk("b");
  // The working directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(working);
  ASSERT_TRUE(relative.way);
  EXPECT_TRUE(is_same_directory(relative.way->directory.get(), base / "a/b"));
  // The recorded paths are absolute even though the walk was given only "b".
  EXPECT_EQ(paths_of(*relative.way), ancestry(base / "a/b"));
}

TEST(OpenDirectoryWay, FollowsLinksOnTheWayButNotAtTheLastName) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "real/menu");
  fs::create_directories(base / "links");
  // This target is resolved from the directory that holds the link, base/links, while the absolute
  // one below starts again from "/".
  fs::create_directory_symlink("../real", base / "links/relative");
  fs::create_directory_symlink(base / "real", base / "links/absolute");
  fs::create_directory_symlink(base / "real/menu", base / "links/menu");
  for (const char* via : {"relative", "absolute"}) {
    SCOPED_TRACE(via);
    const Walk linked = walk(base / "links" / via / "menu");
    ASSERT_TRUE(linked.way) << linked.failure->path;
    EXPECT_TRUE(
        is_same_directory(linked.way->directory.get(), base / "real/menu"));
    // The link's directory is on the way: whoever may write it steers it.
    const std::vector<std::string> paths = paths_of(*linked.way);
    EXPECT_NE(std::find(paths.begin(), paths.end(), (base / "links").string()),
              paths.end());
    // The last step is recorded under its real path, not under the spelling through the link.
    EXPECT_EQ(paths.back(), (base / "real/menu").string());
  }
  const Walk last = walk(base / "links/menu");
  ASSERT_TRUE(last.failure);
  // ELOOP here stands for a link refused at the last name, not for a cycle, and the path reported
  // is the link's own rather than its target's.
  EXPECT_EQ(last.failure->cause, (SystemError{kOpenStep, ELOOP}));
  EXPECT_EQ(last.failure->path, (base / "links/menu").string());
  const Walk allowed = walk(base / "links/menu", {.follows_last_link = true});
  ASSERT_TRUE(allowed.way);
  EXPECT_TRUE(
      is_same_directory(allowed.way->directory.get(), base / "real/menu"));
}

TEST(OpenDirectoryWay, SaysWhereItStoppedAndMakesWhatIsMissingWhenAsked) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  dir.write_file("file", "x");
  // A link to itself: following it never reaches a directory, so the walk has to give up by
  // itself.
  fs::create_directory_symlink("loop", base / "loop");
  struct Case {
    fs::path path;
    std::string stopped_at;
    int error;
  };
  // The path reported is the name the walk stopped at, not the one asked for: none/deeper stops at
  // none. A plain file is refused with ENOTDIR as the last name just as it is on the way.
  const Case kCases[] = {
      {base / "none/deeper", (base / "none").string(), ENOENT},
      {base / "file/deeper", (base / "file").string(), ENOTDIR},
      {base / "file", (base / "file").string(), ENOTDIR},
      {base / "loop/x", (base / "loop").string(), ELOOP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const Walk failed = walk(c.path);
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->path, c.stopped_at);
    EXPECT_EQ(failed.failure->cause, (SystemError{kOpenStep, c.error}));
  }
  // Two levels are missing here, and both are made. Without the option the walk would stop at
  // "new" with ENOENT, as the first case above does at "none".
  const Walk made = walk(base / "new/menu", {.makes_missing = true});
  ASSERT_TRUE(made.way);
  EXPECT_TRUE(is_same_directory(made.way->directory.get(), base / "new/menu"));
  EXPECT_EQ(paths_of(*made.way), ancestry(base / "new/menu"));
}

TEST(OpenDirectoryWay, RecordsTheOwnersThatTheRuleJudges) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give directories to another user";
  }
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "shared/menu");
  // Only "shared" changes hands; "menu" inside it stays root's, so the step found has to be the
  // parent and not the directory opened.
  ASSERT_EQ(::chown((base / "shared").c_str(), nobody->pw_uid, 0), 0);
  const Walk way = walk(base / "shared/menu");
  ASSERT_TRUE(way.way);
  const std::optional<Repointer> found = first_repointable(way.way->steps, 0);
  ASSERT_TRUE(found);
  // The index depends on how deep the temporary directory lies, so the step is checked by its
  // path.
  EXPECT_EQ(way.way->steps[found->step].path, (base / "shared").string());
  EXPECT_EQ(found->cause, RepointCause::kOwner);
  EXPECT_EQ(found->other, nobody->pw_uid);
  // The same way judged for nobody is his own.
  EXPECT_FALSE(first_repointable(std::span(way.way->steps).subspan(found->step),
                                 nobody->pw_uid));
}

// The walk holds the directory it was reached through: a name moved on
// afterwards changes nothing; a directory on the way that others may write,
// or a link on the way, makes the path movable.
TEST(OpenWalking, HoldsTheDirectoryAndNamesWhereThePathCouldMove) {
  TempDir place;
  const fs::path root = fs::canonical(place.path());
  for (const char* name :
       {"fixed", "fixed/menu", "open", "open/menu", "sticky", "sticky/menu"}) {
    // create_directory makes one level at a time, so the list names each parent before its child.
    fs::create_directory(root / name);
  }
  // Set afterwards because the umask narrows the mode a new directory gets; these two need exactly
  // 0777 and 01777.
  fs::permissions(root / "open", fs::perms::all);
  fs::permissions(root / "sticky", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory_symlink(root / "fixed" / "menu", root / "link");
  struct Case {
    const char* menu;
    std::optional<fs::path> movable_at;
  };
  // sticky/menu stays fixed although others may write to "sticky", since both it and its entry
  // belong to the user judged for. For open/menu the place named is the writable parent, not the
  // menu; for a link it is the link itself, and the directory is still opened.
  const Case kCases[] = {
      {"fixed/menu", std::nullopt},
      {"sticky/menu", std::nullopt},
      {"open/menu", root / "open"},
      {"link", root / "link"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.menu);
    const OrSystemError<WalkedDirectory> walked =
        open_walking(root / c.menu, geteuid());
    ASSERT_TRUE(std::holds_alternative<WalkedDirectory>(walked));
    EXPECT_EQ(std::get<WalkedDirectory>(walked).movable_at, c.movable_at);
    // The name kept is the path as it was asked for, even when that path is the link.
    EXPECT_EQ(std::get<WalkedDirectory>(walked).directory.name(),
              root / c.menu);
  }
  const OrSystemError<WalkedDirectory> walked =
      open_walking(root / "open" / "menu", geteuid());
  ASSERT_TRUE(std::holds_alternative<WalkedDirectory>(walked));
  // After this the old name leads to a new directory. Both exist at once in one file system, so
  // their inode numbers differ, and comparing st_ino alone shows which one is held.
  fs::rename(root / "open" / "menu", root / "open" / "moved");
  fs::create_directory(root / "open" / "menu");
  struct stat held {};
  struct stat moved {};
  ASSERT_EQ(fstat(std::get<WalkedDirectory>(walked).directory.fd(), &held), 0);
  ASSERT_EQ(stat((root / "open" / "moved").c_str(), &moved), 0);
  EXPECT_EQ(held.st_ino, moved.st_ino);
  // std::get throws if the walk succeeded, which fails the test as well.
  EXPECT_EQ(std::get<SystemError>(open_walking(root / "missing", geteuid())),
            (SystemError{kOpenStep, ENOENT}));
}

}  // namespace
}  // namespace korva::host
