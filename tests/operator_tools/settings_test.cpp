// The settings file: what each text gives or where its fault is, how korva
// finds and trusts the file, what the options add, and whether a log
// daemon is there to be reached.
#include "operator_tools/settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "operator_tools/system_log.h"
#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::operator_tools {
namespace {

// Checks how settings are parsed, found on disk, combined with options and used to decide on
// logging. `settings_of` builds the expected value, which is compared as a whole, so a field that
// changes unasked fails too. The parser is tested on plain text first; the `load_settings` tests
// then add real files with different owners, modes and types. There a missing file gives defaults,
// an ignored one a warning and an unusable one an error. Several tests branch or skip on the
// effective user id, because root can change owners and is not held back by mode bits.
Settings settings_of(bool is_locked, bool pauses, std::optional<bool> logs,
                     std::optional<int> idle_seconds) {
  Settings settings;
  settings.is_locked = is_locked;
  settings.pauses = pauses;
  settings.logs = logs;
  settings.idle_seconds = idle_seconds;
  return settings;
}

TEST(ParseSettings, GivesTheSettingsOrTheFaultWithItsLine) {
  // `settings` decides which half of a row counts: with a value, `line` and `reason` are not
  // looked at; without one, they make up the expected message.
  struct Case {
    std::string_view text;
    std::optional<Settings> settings;  // nothing: the fault below
    std::size_t line;
    std::string_view reason;
  };
  const Settings defaults;
  // An unset log or idle-logout differs from "no" or 0, so those rows expect a value, not the
  // defaults. Values ignore case but keys do not: "YES" is accepted, "Locked" is unknown. The
  // twenty-digit number is too large for 64 bits and must give the same message as 2000001. Byte
  // 9Bh is 80h + 1Bh, hence M-^[; its literal is split because the 2 that follows is a hex digit.
  const Case kCases[] = {
      // Keys, comments and blanks.
      {"", defaults, 0, ""},
      {"# nothing but a comment\n\n   \n", defaults, 0, ""},
      {"locked = yes\n", settings_of(true, false, {}, {}), 0, ""},
      {"locked = no\n", defaults, 0, ""},
      {"pause = yes", settings_of(false, true, {}, {}), 0, ""},
      {"log = yes\n", settings_of(false, false, true, {}), 0, ""},
      {"log = no\n", settings_of(false, false, false, {}), 0, ""},
      {"idle-logout = 300\n", settings_of(false, false, {}, 300), 0, ""},
      {"idle-logout = 0\n", settings_of(false, false, {}, 0), 0, ""},
      {"idle-logout = 2000000\n", settings_of(false, false, {}, 2'000'000), 0,
       ""},
      {"\tlocked=YES  # the operators' menu\r\npause =Yes\r\n"
       "log= No\nidle-logout\t=\t60\t\n",
       settings_of(true, true, false, 60), 0, ""},
      // Bad values, named with their line.
      {"# header\nlocked = true\n", std::nullopt, 2,
       "locked is yes or no, not 'true'"},
      {"pause =\n", std::nullopt, 1, "pause is yes or no, not ''"},
      {"log = yes please\n", std::nullopt, 1,
       "log is yes or no, not 'yes please'"},
      {"idle-logout = -1\n", std::nullopt, 1,
       "idle-logout is a number of seconds from 0 (never) to 2000000, not "
       "'-1'"},
      {"idle-logout = 5m\n", std::nullopt, 1,
       "idle-logout is a number of seconds from 0 (never) to 2000000, not "
       "'5m'"},
      {"idle-logout = 2000001\n", std::nullopt, 1,
       "idle-logout is a number of seconds from 0 (never) to 2000000, not "
       "'2000001'"},
      {"idle-logout = 99999999999999999999\n", std::nullopt, 1,
       "idle-logout is a number of seconds from 0 (never) to 2000000, not "
       "'99999999999999999999'"},
      // Control bytes in caret notation, C1 ones (raw or in UTF-8) too.
      {"locked = \x1b]0;x\x07\n", std::nullopt, 1,
       "locked is yes or no, not '^[]0;x^G'"},
      {"pause = \x9b"
       "2J\xc2\x9d"
       "0;x\xc2\x9c\n",
       std::nullopt, 1, "pause is yes or no, not 'M-^[2JM-^]0;xM-^\\'"},
      // Unknown keys, lines without "=", a key given twice.
      {"pause = yes\nidle = 5\n", std::nullopt, 2,
       "unknown key 'idle' (known: locked, pause, log, idle-logout)"},
      {"Locked = yes\n", std::nullopt, 1,
       "unknown key 'Locked' (known: locked, pause, log, idle-logout)"},
      {"= yes\n", std::nullopt, 1,
       "unknown key '' (known: locked, pause, log, idle-logout)"},
      {"\n\nlocked\n", std::nullopt, 3, "expected 'key = value', not 'locked'"},
      {"log = yes\nlog = no\n", std::nullopt, 2,
       "log given again (first on line 1)"},
  };
  for (const Case& c : kCases) {
    // `PrintToString` escapes control bytes, so a failing row cannot send its escape sequences to
    // the terminal.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    // The text is passed in directly; the path serves as the name that the messages begin with.
    const auto parsed = parse_settings(c.text, "menu/korva.conf");
    if (c.settings) {
      // The message is streamed only when the assertion fails, which is when the variant holds a
      // Problem, so `std::get` does not throw there.
      ASSERT_TRUE(std::holds_alternative<Settings>(parsed))
          << std::get<Problem>(parsed).message;
      EXPECT_EQ(std::get<Settings>(parsed), *c.settings);
    } else {
      ASSERT_TRUE(std::holds_alternative<Problem>(parsed));
      // Compares the entire message, such as "menu/korva.conf:2: locked is yes or no, not 'true'",
      // so both a wrong line and extra text fail.
      EXPECT_EQ(std::get<Problem>(parsed).message,
                "menu/korva.conf:" + std::to_string(c.line) + ": " +
                    std::string(c.reason));
    }
  }
}

TEST(ParseSettings, TheMessageNamesTheFileAndTheLine) {
  EXPECT_EQ(
      settings_problem("/srv/menu/korva.conf", 4, "log given again").message,
      "/srv/menu/korva.conf:4: log given again");
  EXPECT_EQ(
      settings_problem("/srv/menu/korva.conf", 0, "not a regular file").message,
      "/srv/menu/korva.conf: not a regular file");
}

TEST(LoadSettings, NoFileGivesTheDefaults) {
  test_support::TempDir directory;
  const SettingsLoad load = load_settings(directory.path(), this_user());
  // Having no settings file is normal, so neither an error nor a warning may come with the
  // defaults.
  EXPECT_EQ(load.settings, Settings());
  EXPECT_FALSE(load.error);
  EXPECT_FALSE(load.warning);
  // The path is filled in even though no such file exists, so a caller can still say where korva
  // looked.
  EXPECT_EQ(load.file, directory.path() / "korva.conf");
}

TEST(LoadSettings, ReadsTheUsersOwnFileAndNamesTheFileOfAFault) {
  test_support::TempDir directory;
  directory.write_file("korva.conf", "pause = yes\nidle-logout = 30\n");
  EXPECT_EQ(load_settings(directory.path(), this_user()).settings,
            settings_of(false, true, {}, 30));

  directory.write_file("korva.conf", "pause = yes\nidle-logout = soon\n");
  const SettingsLoad load = load_settings(directory.path(), this_user());
  ASSERT_TRUE(load.error);
  // The fault names the file and its line.
  const std::string where = (directory.path() / "korva.conf").string() + ":2: ";
  EXPECT_EQ(load.error->message.substr(0, where.size()), where);
  EXPECT_TRUE(load.error->message.ends_with(", not 'soon'"))
      << load.error->message;
  // The valid "pause = yes" before the fault is dropped as well: a file with an error gives the
  // defaults, not half of its settings.
  EXPECT_EQ(load.settings, Settings());
}

// Someone of no group of the test's, with the given user id.
UserIds someone(uid_t uid) {
  // User id and group are independent of the files made here, so for a file the user does not own,
  // only the permission bits for others apply.
  return {.name = "someone", .uid = uid, .gid = 4242, .groups = {4242}};
}

TEST(LoadSettings, AFileOfAnotherUserIsIgnoredWithAWarning) {
  // The file is the test's, so it belongs to "another user" when read for
  // a user who is neither its owner nor root; even a fault in it is then
  // ignored.
  test_support::TempDir directory;
  // "maybe" is not a valid value, so reading the file would give an error. Having no error below
  // proves that its content was not used.
  directory.write_file("korva.conf", "locked = maybe\n");
  const uid_t owner = ::geteuid();
  // Has to differ from the owner whoever runs the test: root gets 65534, and user 1000, for
  // example, gets 1001.
  const uid_t other = owner == 0 ? 65534 : owner + 1;
  // An ordinary user cannot give the file away, so here the reader is changed instead of the
  // owner.
  if (owner != 0) {
    // Read as that other user, the owner is neither them nor root.
    const SettingsLoad load = load_settings(directory.path(), someone(other));
    EXPECT_FALSE(load.error);
    ASSERT_TRUE(load.warning);
    EXPECT_NE(load.warning->find("belongs to user " + std::to_string(owner)),
              std::string::npos)
        << *load.warning;
    return;
  }
  // As root: a file given to another user, read for a third one.
  ASSERT_EQ(::chown((directory.path() / "korva.conf").c_str(), 65534, 65534),
            0);
  // Three users are involved: root runs the test, 65534 owns the file and 4242 reads it. Left as
  // root's, the file would be accepted and its fault reported as an error.
  const SettingsLoad load = load_settings(directory.path(), someone(4242));
  EXPECT_FALSE(load.error);
  ASSERT_TRUE(load.warning);
  EXPECT_EQ(*load.warning, (directory.path() / "korva.conf").string() +
                               " belongs to user 65534, neither you nor root; "
                               "ignored");
  EXPECT_EQ(load.settings, Settings());
  // Its owner reads it, and meets its fault.
  EXPECT_TRUE(load_settings(directory.path(), someone(65534)).error);
}

TEST(LoadSettings, WhatIsNoRegularFileIsIgnoredUnreadWithAWarning) {
  // Each holds, or leads to, a fault that would stop korva if it were
  // read: it is not, and nothing of it shows.
  test_support::TempDir elsewhere;
  // This line has no "=", so following the link would give a parse error instead of the expected
  // warning.
  elsewhere.write_file("secret", "root:*:19000:0:99999:7:::\n");
  struct Case {
    std::string_view name;
    // The lambdas in the table capture nothing and so convert to this plain function pointer;
    // whatever they need has to come in through the two paths.
    void (*make)(const std::filesystem::path& file,
                 const std::filesystem::path& target);
    std::string_view is;
  };
  const Case kCases[] = {
      {"a link to a file",
       [](const auto& file, const auto& target) {
         std::filesystem::create_symlink(target, file);
       },
       "a symbolic link, which korva does not follow"},
      {"a link to nowhere",
       [](const auto& file, const auto&) {
         std::filesystem::create_symlink("/nonexistent/korva.conf", file);
       },
       "a symbolic link, which korva does not follow"},
      // A plain open would block on it for ever.
      {"a FIFO",
       [](const auto& file, const auto&) {
         // An ASSERT inside a lambda leaves only the lambda. The row then goes on and fails again
         // below, where the warning is missing.
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       "a FIFO"},
      {"a directory",
       [](const auto& file, const auto&) {
         std::filesystem::create_directory(file);
       },
       "a directory"},
      {"a socket",
       [](const auto& file, const auto&) {
         // `bind` creates the socket file, and closing the descriptor does not remove it, so the
         // name is still there when the settings are loaded.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The structure is zeroed and at most its size less one is copied, so the path stays
         // terminated even if it had to be cut.
         std::strncpy(address.sun_path, file.c_str(),
                      sizeof address.sun_path - 1);
         ASSERT_EQ(
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
             0);
         ::close(fd);
       },
       "a socket"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    test_support::TempDir directory;
    const std::filesystem::path file = directory.path() / "korva.conf";
    c.make(file, elsewhere.path() / "secret");
    const SettingsLoad load = load_settings(directory.path(), this_user());
    EXPECT_FALSE(load.error) << load.error->message;
    // Checked before the dereference below: without a warning the optional would be empty.
    ASSERT_TRUE(load.warning);
    // Built from the row, as in "korva.conf is a FIFO, not a regular file; ignored" with the full
    // path in front, so each kind has to be named correctly.
    EXPECT_EQ(*load.warning, file.string() + " is " + std::string(c.is) +
                                 ", not a regular file; ignored");
    EXPECT_EQ(load.settings, Settings());
  }
}

TEST(LoadSettings, AFileKorvaCannotUseIsAnErrorOfTheWholeFile) {
  {
    test_support::TempDir directory;
    // One byte over the bound of 65536. The text is a single long comment and would parse without
    // a fault, so the length is the only possible reason for the error.
    directory.write_file("korva.conf",
                         std::string(kSettingsFileBound + 1, '#'));
    const SettingsLoad load = load_settings(directory.path(), this_user());
    ASSERT_TRUE(load.error);
    EXPECT_EQ(load.error->message,
              (directory.path() / "korva.conf").string() +
                  ": longer than 65536 bytes, which no settings file needs");
  }
  // Root may read a file whatever its mode, so the refusal can be provoked only as an ordinary
  // user.
  if (::geteuid() != 0) {
    test_support::TempDir directory;
    directory.write_file("korva.conf", "pause = yes\n");
    ::chmod((directory.path() / "korva.conf").c_str(), 0);
    const SettingsLoad load = load_settings(directory.path(), this_user());
    ASSERT_TRUE(load.error);
    EXPECT_EQ(load.error->message, (directory.path() / "korva.conf").string() +
                                       ": cannot read it: Permission denied");
  }
}

TEST(LoadSettings, ReadForAnotherUserTheModeBitsMustLetThatUserRead) {
  // Root's --check --user: root could read the file, the user could not,
  // and meets "Permission denied", never what root would read there.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: a file the test can read that another "
                    "user cannot";
  }
  test_support::TempDir directory;
  directory.write_file("korva.conf", "root:*:19000:0:99999:7:::\n");
  const std::filesystem::path file = directory.path() / "korva.conf";
  // The file belongs to root, who is running the test, so opening it succeeds. The refusal has to
  // come from comparing the mode bits with the user passed in.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const SettingsLoad load = load_settings(directory.path(), someone(4242));
  ASSERT_TRUE(load.error);
  EXPECT_EQ(load.error->message,
            file.string() + ": cannot read it: Permission denied");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const SettingsLoad readable = load_settings(directory.path(), someone(4242));
  ASSERT_TRUE(readable.error);
  // The 3 covers ":1:", so the path and line number are compared and the rest of the message is
  // left open.
  EXPECT_EQ(readable.error->message.substr(0, file.string().size() + 3),
            file.string() + ":1:");
}

TEST(LoadSettings, ThroughTheHeldDirectoryWhateverItsNameLeadsToNow) {
  // The menu directory is held; then another directory takes its name.
  test_support::TempDir parent;
  const std::filesystem::path menu = parent.path() / "menu";
  const std::filesystem::path other = parent.path() / "other";
  std::filesystem::create_directory(menu);
  std::filesystem::create_directory(other);
  // The two files disagree on both locked and log, so the result tells which directory was read.
  parent.write_file("menu/korva.conf", "locked = yes\nlog = yes\n");
  parent.write_file("other/korva.conf", "log = no\n");
  // Has to be taken before the renames; afterwards the same path leads to the other directory.
  const host::HeldDirectory held = test_support::held(menu);
  // The first rename frees the name "menu" and the second gives it to the other directory. The
  // held one is now called "moved" but is still the same directory.
  std::filesystem::rename(menu, parent.path() / "moved");
  std::filesystem::rename(other, menu);
  const SettingsLoad through_held = load_settings(held, this_user());
  EXPECT_EQ(through_held.settings, settings_of(true, false, true, {}));
  // Messages still name it by the name it was reached by.
  EXPECT_EQ(through_held.file, menu / "korva.conf");
  // The same call by path gives the other file's settings, which proves that the exchange took
  // effect and that the result above came from the held directory.
  EXPECT_EQ(load_settings(menu, this_user()).settings,
            settings_of(false, false, false, {}));
}

TEST(WithOptions, AnOptionOnlyMakesTheMenuStricter) {
  // log and idle-logout are set to values of their own so that a change to them would show; the
  // options below give only `is_locked` and `pauses`.
  const Settings file = settings_of(false, false, false, 10);
  EXPECT_EQ(with_options(file, {}), file);
  EXPECT_EQ(with_options(file, {.is_locked = true, .pauses = true}),
            settings_of(true, true, false, 10));
  // The file already turns both switches on. Options left at false must not turn them off again,
  // so the file's values have to survive.
  const Settings strict = settings_of(true, true, true, 10);
  EXPECT_EQ(with_options(strict, {}), strict);
}

// The second argument says whether the menu is locked and counts only while the file leaves log
// unset. The last two checks set log against it both ways: yes without a lock logs, no with a lock
// does not.
TEST(IsAuditLogged, OnInALockedMenuUnlessTheFileSaysOtherwise) {
  EXPECT_FALSE(is_audit_logged(Settings(), false));
  EXPECT_TRUE(is_audit_logged(Settings(), true));
  EXPECT_TRUE(is_audit_logged(settings_of(false, false, true, {}), false));
  EXPECT_FALSE(is_audit_logged(settings_of(true, false, false, {}), true));
}

TEST(CanReachSystemLog, OnlyWhereADaemonListens) {
  test_support::TempDir directory;
  const std::string socket_path = (directory.path() / "log").string();
  // No socket file exists yet, which has to give a plain false.
  EXPECT_FALSE(can_reach_system_log(socket_path.c_str()));
  // A log daemon may listen with either socket type, and a client whose type does not match cannot
  // connect, so both have to be recognised.
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    SCOPED_TRACE(type);
    const int fd = ::socket(AF_UNIX, type, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address),
        0);
    // A stream socket refuses connections until `listen` is called; a datagram socket can be
    // reached as soon as it is bound.
    if (type == SOCK_STREAM) {
      ASSERT_EQ(::listen(fd, 1), 0);
    }
    EXPECT_TRUE(can_reach_system_log(socket_path.c_str()));
    ::close(fd);
    // A socket file with nobody behind it, as a daemon leaves when killed.
    EXPECT_FALSE(can_reach_system_log(socket_path.c_str()));
    // The file outlives the closed socket, and binding to an existing name fails, so it has to go
    // before the next type takes the same path.
    std::filesystem::remove(socket_path);
  }
}

}  // namespace
}  // namespace korva::operator_tools
