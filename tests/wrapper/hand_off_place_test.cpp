// Where the menu hands off: its own directory only where nobody but the user
// and root can change what lies there, a private directory everywhere else,
// and that private directory only in a place fit for it, mode 0700 whatever
// the umask. The real directories are tried as an ordinary user in a child
// process, which needs root to become one.
#include "wrapper/hand_off_place.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;
constexpr uid_t kRoot = 0;

// Both tables of directories draw on these kinds: facts() turns one into made-up values, and the
// test on real directories makes the same thing on disk. A new kind therefore needs a case in both
// switches.
enum class BatchFile {
  kMissing,
  kUsers,          // 0644, the user's
  kOthers,         // 0644, another user's
  kWorldWritable,  // 0666, the user's
  kHardLink,       // the user's, a second name of another file
  kSymlink,
  kFifo,
};

// Builds the facts for one row without touching the disk. Whether the user may write follows from
// the owner's bit or the others' bit alone: kRoot with 0755 gives false, since S_IWOTH is not set,
// and kRoot with 01777 gives true. Root's own power to write is not modelled, so a test that asks
// as root sets may_write_directory itself.
HandOffFacts facts(uid_t owner, mode_t mode, BatchFile batch) {
  HandOffFacts made;
  made.directory_owner = owner;
  made.directory_mode = S_IFDIR | mode;
  // The user is in no group of the directory's.
  made.may_write_directory =
      owner == kUser ? (mode & S_IWUSR) != 0 : (mode & S_IWOTH) != 0;
  using File = HandOffFacts::BatchFile;
  switch (batch) {
    case BatchFile::kMissing:
      break;
    case BatchFile::kUsers:
      made.batch_file = File{kUser, S_IFREG | 0644, 1, true};
      break;
    case BatchFile::kOthers:
      made.batch_file = File{kOther, S_IFREG | 0644, 1, false};
      break;
    case BatchFile::kWorldWritable:
      made.batch_file = File{kUser, S_IFREG | 0666, 1, true};
      break;
    case BatchFile::kHardLink:
      made.batch_file = File{kUser, S_IFREG | 0644, 2, true};
      break;
    case BatchFile::kSymlink:
      made.batch_file = File{kUser, S_IFLNK | 0777, 1, false};
      break;
    case BatchFile::kFifo:
      made.batch_file = File{kUser, S_IFIFO | 0644, 1, false};
      break;
  }
  return made;
}

TEST(IsUsersAlone, OnlyADirectoryNobodyElseCanChangeHoldsTheHandOff) {
  struct Case {
    uid_t owner;
    mode_t mode;
    BatchFile batch;
    bool is_menu_directory;
  };
  // The user's 0755 passes with no 0Z.BAT in it, so each refusal in the group after it comes from
  // the file. The sticky bit does not help here: 01777 is refused for all three owners, though a
  // private directory may be made below such a place.
  const Case kCases[] = {
      // The directory: the user's own or root's, written by nobody else.
      {kUser, 0755, BatchFile::kMissing, true},
      {kUser, 0700, BatchFile::kMissing, true},
      {kUser, 0775, BatchFile::kMissing, false},
      {kUser, 0777, BatchFile::kMissing, false},
      {kUser, 01777, BatchFile::kMissing, false},
      {kRoot, 0755, BatchFile::kMissing, false},  // the user cannot write it
      {kRoot, 0777, BatchFile::kMissing, false},
      {kRoot, 01777, BatchFile::kMissing, false},
      {kOther, 0755, BatchFile::kMissing, false},
      {kOther, 0777, BatchFile::kMissing, false},
      {kOther, 01777, BatchFile::kMissing, false},
      {kUser, 0555, BatchFile::kMissing, false},  // nor this one
      // The 0Z.BAT found there, in the user's own directory.
      {kUser, 0755, BatchFile::kUsers, true},
      {kUser, 0755, BatchFile::kOthers, false},
      {kUser, 0755, BatchFile::kWorldWritable, false},
      {kUser, 0755, BatchFile::kHardLink, false},
      {kUser, 0755, BatchFile::kSymlink, false},
      {kUser, 0755, BatchFile::kFifo, false},
      // ... and in a shared one: the user's own file does not make it safe.
      {kRoot, 01777, BatchFile::kUsers, false},
      {kRoot, 01777, BatchFile::kWorldWritable, false},
      {kUser, 0777, BatchFile::kUsers, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "owner " << c.owner << " mode " << std::oct << c.mode
                 << " 0Z.BAT " << static_cast<int>(c.batch));
    EXPECT_EQ(is_users_alone(facts(c.owner, c.mode, c.batch), kUser),
              c.is_menu_directory);
  }
}

TEST(IsUsersAlone, RootHandsOffInItsOwnDirectoryAndNoOneElses) {
  HandOffFacts root_menu = facts(kRoot, 0755, BatchFile::kMissing);
  // facts() leaves this false for root's 0755, since others have no write bit there; without this
  // line the directory would be refused for that reason.
  root_menu.may_write_directory = true;
  EXPECT_TRUE(is_users_alone(root_menu, kRoot));
  HandOffFacts users_menu = facts(kUser, 0755, BatchFile::kMissing);
  users_menu.may_write_directory = true;
  EXPECT_FALSE(is_users_alone(users_menu, kRoot));
  // A 0Z.BAT of the user's in root's directory: the user could rewrite it.
  root_menu.batch_file =
      HandOffFacts::BatchFile{kUser, S_IFREG | 0644, 1, true};
  EXPECT_FALSE(is_users_alone(root_menu, kRoot));
}

TEST(PrivateParent, StickyOfRootOrTheUserOrTheUsersOwnThatNobodyElseWrites) {
  struct Case {
    uid_t owner;
    mode_t mode;
    bool is_fit;
  };
  // In a sticky directory an entry can be renamed or removed only by its owner, the directory's
  // owner or root. That is why kRoot with 01777 fits and kRoot with 0777 does not.
  const Case kCases[] = {
      {kRoot, 01777, true},    // /tmp
      {kUser, 01777, true},    // a sticky directory of the user's
      {kOther, 01777, false},  // its owner may move anything in it
      {kOther, 01770, false},
      {kUser, 0700, true},  // $XDG_RUNTIME_DIR
      {kUser, 0755, true},
      {kUser, 0777, false},  // anyone could move the
                             // directory made there
      {kUser, 0775, false},
      {kRoot, 0777, false},
      {kRoot, 0755, false},  // root's alone: only root may make
                             // something there
      {kOther, 0755, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "owner " << c.owner << " mode " << std::oct << c.mode);
    struct stat st {};
    st.st_uid = c.owner;
    st.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(is_fit_private_parent(st, kUser), c.is_fit);
  }
  struct stat file {};
  file.st_uid = kUser;
  file.st_mode = S_IFREG | 01777;
  // A directory of the user's with these same bits fits, as the table shows, so the type alone is
  // refused here.
  EXPECT_FALSE(is_fit_private_parent(file, kUser));
}

TEST(PrivateParent, RelativeValuesAreIgnored) {
  using Places = std::vector<std::string>;
  EXPECT_EQ(private_parent_candidates("/run/user/7", "/var/tmp"),
            (Places{"/run/user/7", "/var/tmp", "/tmp"}));
  EXPECT_EQ(private_parent_candidates("rel", "rel/tmp"), (Places{"/tmp"}));
  // A null pointer is what getenv gives for an unset variable, and an empty string is one set to
  // nothing; both drop out just as a relative path does.
  EXPECT_EQ(private_parent_candidates(nullptr, "./x"), (Places{"/tmp"}));
  EXPECT_EQ(private_parent_candidates("", "/var/tmp"),
            (Places{"/var/tmp", "/tmp"}));
}

// Holds the lock on a menu directory, as another korva on it does.
class OtherKorva {
 public:
  explicit OtherKorva(const fs::path& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // flock belongs to the open file description, so the lock also holds against a second open of
    // the directory within this same process. LOCK_NB makes a lock that is already taken fail the
    // check at once instead of hanging the test.
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~OtherKorva() { close(fd_); }
  OtherKorva(const OtherKorva&) = delete;
  OtherKorva& operator=(const OtherKorva&) = delete;

 private:
  int fd_;
};

// Sets an environment variable for the length of a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HandOffPlace, ThePrivateDirectoryIsModeSevenHundredWhateverTheUmask) {
  test_support::TempDir menu;
  // With the lock held here, take cannot have the menu directory, however private it is, and has
  // to make one of its own. This reaches that path without root.
  const OtherKorva other(menu.path());
  test_support::TempDir runtime;
  const ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().string());
  // A mkdir that asks for 0700 is cut by the umask: 0022 leaves 0700, 0222 and 0277 leave 0500,
  // and 0777 leaves 0000. Three of the four masks thus catch a directory whose mode is left to
  // mkdir alone.
  for (const mode_t mask : {0022, 0222, 0277, 0777}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const mode_t old_mask = umask(mask);
    auto taken = HandOffPlace::take(menu.path());
    // The mask belongs to the whole process, so it goes back before an assertion can end the test.
    umask(old_mask);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HandOffPlace>>(taken))
        << std::get<Problem>(taken).message;
    const auto& place = std::get<std::unique_ptr<HandOffPlace>>(taken);
    ASSERT_NE(place->private_directory(), nullptr);
    EXPECT_EQ(place->private_directory()->name().parent_path(), runtime.path());
    struct stat st {};
    ASSERT_EQ(lstat(place->private_directory()->name().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(umask(old_mask), old_mask);  // the caller's mask is back
  }
}

TEST(HandOffPlace, AParentThatOthersMayWriteWithoutTheStickyBitIsSkipped) {
  test_support::TempDir menu;
  const OtherKorva other(menu.path());
  test_support::TempDir open_to_all;
  fs::permissions(open_to_all.path(), fs::perms::all);
  test_support::TempDir sticky;
  fs::permissions(sticky.path(), fs::perms::all | fs::perms::sticky_bit);
  // The unfit directory is offered first and the fit one second, so success means that take went
  // on to the next candidate instead of giving up.
  const ScopedVariable runtime_dir("XDG_RUNTIME_DIR",
                                   open_to_all.path().string());
  const ScopedVariable temp_dir("TMPDIR", sticky.path().string());
  auto taken = HandOffPlace::take(menu.path());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HandOffPlace>>(taken))
      << std::get<Problem>(taken).message;
  const auto& place = std::get<std::unique_ptr<HandOffPlace>>(taken);
  ASSERT_NE(place->private_directory(), nullptr);
  EXPECT_EQ(place->private_directory()->name().parent_path(), sticky.path());
  EXPECT_TRUE(fs::is_empty(open_to_all.path()));
}

TEST(HandOffPlace, RelativeRuntimeAndTempDirectoriesAreNotUsed) {
  test_support::TempDir menu;
  const OtherKorva other(menu.path());
  test_support::TempDir start;
  // The relative directory does exist below the current one, so a value wrongly used would work
  // and show up as an entry in it.
  fs::create_directory(start.path() / "rel");
  const fs::path old_directory = fs::current_path();
  fs::current_path(start.path());
  std::optional<fs::path> made;
  {
    const ScopedVariable runtime_dir("XDG_RUNTIME_DIR", "rel");
    const ScopedVariable temp_dir("TMPDIR", "rel");
    auto taken = HandOffPlace::take(menu.path());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HandOffPlace>>(taken))
        << std::get<Problem>(taken).message;
    const auto& place = std::get<std::unique_ptr<HandOffPlace>>(taken);
    ASSERT_NE(place->private_directory(), nullptr);
    made = place->private_directory()->name();
    EXPECT_TRUE(fs::is_empty(start.path() / "rel"));
  }
  fs::current_path(old_directory);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->is_absolute());
  EXPECT_EQ(made->parent_path(), fs::path("/tmp"));
}

// Runs `body` in a child process as the user nobody; its exit code. The
// child leaves by _exit, so nothing of this test program runs twice.
int as_nobody(const std::function<int()>& body) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    return -1;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = fork();
  if (child == 0) {
    // The groups go first and the user last, because a process that has given up user 0 may no
    // longer change its groups. Real, effective and saved ids are all set, so the body cannot get
    // root back.
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(100);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An exit status carries 8 bits, so a body has 0 to 255 to answer with, and -1 marks a child
  // that did not exit normally. A gtest failure inside the child would not reach this process.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HandOffPlace, RealDirectoriesAsAnOrdinaryUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to become another user";
  }
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t user = nobody->pw_uid;
  const gid_t group = nobody->pw_gid;
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    BatchFile batch;
    bool is_menu_directory;
    // The mode of a directory of root's between the test's and the menu;
    // 0: none.
    mode_t between = 0;
  };
  // The three rows with a directory between use the same 0755 menu that passes in the first row,
  // so what lies above it decides. Whoever may write there without a sticky bit can rename the
  // menu and put another in its place.
  const Case kCases[] = {
      {"the user's 0755", user, 0755, BatchFile::kMissing, true},
      {"the user's 0755 below root's 0777", user, 0755, BatchFile::kMissing,
       false, 0777},
      {"the user's 0755 below root's 2775", user, 0755, BatchFile::kMissing,
       false, 02775},
      {"the user's 0755 below root's 1777", user, 0755, BatchFile::kMissing,
       true, 01777},
      {"the user's 0775", user, 0775, BatchFile::kMissing, false},
      {"the user's 0777", user, 0777, BatchFile::kMissing, false},
      {"root's 1777", kRoot, 01777, BatchFile::kMissing, false},
      {"root's 0777", kRoot, 0777, BatchFile::kMissing, false},
      {"the user's 0Z.BAT", user, 0755, BatchFile::kUsers, true},
      {"another user's 0Z.BAT", user, 0755, BatchFile::kOthers, false},
      {"a world-writable 0Z.BAT", user, 0755, BatchFile::kWorldWritable, false},
      {"a hard link 0Z.BAT", user, 0755, BatchFile::kHardLink, false},
      {"a symbolic link 0Z.BAT", user, 0755, BatchFile::kSymlink, false},
      {"a FIFO 0Z.BAT", user, 0755, BatchFile::kFifo, false},
      {"a world-writable 0Z.BAT in 1777", kRoot, 01777,
       BatchFile::kWorldWritable, false},
  };
  test_support::TempDir parent;
  // Mode 0711 lets the child pass through to the menus below while only the owner can write here,
  // so this level does not spoil a row.
  fs::permissions(parent.path(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_exec);
  int number = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::path menu = parent.path() / std::to_string(++number);
    if (c.between != 0) {
      fs::create_directory(menu);
      // Set by chmod, since create_directory asks for 0777 less the umask: under 022 that would
      // give 0755, without the sticky bit that 01777 needs.
      ASSERT_EQ(chmod(menu.c_str(), c.between), 0);
      menu /= "menu";
    }
    fs::create_directory(menu);
    const fs::path batch = menu / "0Z.BAT";
    // One check covers both open and close: if open fails, close(-1) fails as well. chmod comes
    // last, so a mode such as 0666 holds whatever the umask.
    const auto make_users = [&](const fs::path& path, mode_t mode) {
      ASSERT_EQ(close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
      ASSERT_EQ(chown(path.c_str(), user, group), 0);
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    switch (c.batch) {
      case BatchFile::kMissing:
        break;
      case BatchFile::kUsers:
        make_users(batch, 0644);
        break;
      case BatchFile::kOthers:
        ASSERT_EQ(close(open(batch.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        break;
      case BatchFile::kWorldWritable:
        make_users(batch, 0666);
        break;
      case BatchFile::kHardLink:
        make_users(menu / "notes", 0644);
        fs::create_hard_link(menu / "notes", batch);
        break;
      case BatchFile::kSymlink:
        make_users(menu / "notes", 0644);
        // The target is relative to the link's own directory and is a 0644 file of the user's,
        // which would pass if the link were followed.
        fs::create_symlink("notes", batch);
        break;
      case BatchFile::kFifo:
        ASSERT_EQ(mkfifo(batch.c_str(), 0644), 0);
        ASSERT_EQ(lchown(batch.c_str(), user, group), 0);
        break;
    }
    ASSERT_EQ(chown(menu.c_str(), c.owner, c.owner == user ? group : 0), 0);
    ASSERT_EQ(chmod(menu.c_str(), c.mode), 0);
    const int code = as_nobody([&menu] {
      unsetenv("XDG_RUNTIME_DIR");
      unsetenv("TMPDIR");
      const auto taken = HandOffPlace::take(menu);
      // get_if gives null instead of throwing when the variant holds a Problem. The child answers
      // 1 for the menu directory itself, 2 for a private one and 3 for a Problem.
      const auto* place = std::get_if<std::unique_ptr<HandOffPlace>>(&taken);
      if (place == nullptr) {
        return 3;
      }
      return (*place)->private_directory() ? 2 : 1;
    });
    // A row that expects false wants a private directory, not a failure: 3, 100 and -1 match
    // neither answer.
    EXPECT_EQ(code, c.is_menu_directory ? 1 : 2);
  }
}

}  // namespace
}  // namespace korva::wrapper
