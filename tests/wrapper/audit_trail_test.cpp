// The audit log around a whole session of the wrapper: an end line for every
// start line whatever ends the command, refused runs, a login menu's login
// and logout, a user who walks away at a pause, and the settings a menu
// hands down to a menu that one of its entries starts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/audit_log.h"
#include "operator_tools/outer_settings.h"
#include "support/recording_runner.h"
#include "support/recording_system_log.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/wrapper.h"

namespace korva::wrapper {
namespace {

using operator_tools::AuditLog;
using operator_tools::AuditPlace;
using operator_tools::kIdleLogoutStatus;
using operator_tools::kOuterSettingsVariable;
using operator_tools::outer_settings_text;
using operator_tools::parse_outer_settings;
using operator_tools::RecordingSystemLog;
using operator_tools::Settings;
using operator_tools::ssh_client_of;

namespace fs = std::filesystem;

const std::string kExitForm = hand_off::text_file_bytes(hand_off::kExitForm);

void put_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Ten entries; A runs `command`.
void write_menu(const test_support::TempDir& directory,
                const std::string& command) {
  for (const char letter : hand_off::kEntryLetters) {
    directory.write_file(
        std::string(1, letter),
        hand_off::entry_file_bytes("Entry", letter == 'A' ? command : ""));
  }
}

// A menu whose user runs entry A once and then leaves with F7.
void run_a_then_exit(RecordingRunner& runner, const std::string& command) {
  runner.menu = [command, starts = 0](const fs::path& where) mutable {
    put_file(where / "0Z.BAT",
             starts++ == 0 ? hand_off::run_form_bytes(command) : kExitForm);
    return 0;
  };
}

WrapperOptions logged(RecordingSystemLog& log) {
  WrapperOptions options;
  options.settings.logs = true;
  options.system_log = &log;
  return options;
}

bool has(const std::string& line, std::string_view part) {
  return line.find(part) != std::string::npos;
}

// korva told to end while the command runs (the terminal hung up, a
// SIGTERM), or before it could start: the end line is there all the same,
// with the command's status where it had one and what ended korva.
TEST(AuditTrail, EveryStartLineHasAnEndLineWhateverEndsKorva) {
  struct Case {
    EndedBySignal ended;
    std::string_view end_tail;
  };
  const Case kCases[] = {
      {EndedBySignal{SIGHUP, 129},
       " status=129 signal=HUP seconds=0 reason=\"korva got SIGHUP\""},
      {EndedBySignal{SIGTERM, 0},
       " status=0 seconds=0 reason=\"korva got SIGTERM\""},
      {EndedBySignal{SIGINT}, " seconds=0 reason=\"korva got SIGINT\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.end_tail);
    test_support::TempDir directory;
    write_menu(directory, "sleep 60");
    RecordingRunner runner;
    run_a_then_exit(runner, "sleep 60");
    runner.shell = [&c](std::string_view) -> int { throw c.ended; };
    RecordingSystemLog log;
    std::ostringstream errors;
    try {
      run_wrapper(directory.path(), runner, errors, logged(log));
      ADD_FAILURE() << "korva did not end by the signal";
    } catch (const EndedBySignal& ended) {
      EXPECT_EQ(ended.number, c.ended.number);
    }
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("start "));
    EXPECT_TRUE(log.lines()[1].starts_with("end "));
    EXPECT_TRUE(has(log.lines()[1], " entry=A command=\"sleep 60\""));
    EXPECT_TRUE(log.lines()[1].ends_with(c.end_tail)) << log.lines()[1];
  }
}

TEST(AuditTrail, RunOfOneEntryLogsItsEndWhenKorvaIsToldToEnd) {
  test_support::TempDir directory;
  write_menu(directory, "sleep 60");
  directory.write_file("korva.conf", "log = yes\n");
  RecordingRunner runner;
  runner.shell = [](std::string_view) -> int {
    throw EndedBySignal{SIGTERM, 143};
  };
  RecordingSystemLog log;
  std::ostringstream out;
  std::ostringstream errors;
  const std::vector<std::string> arguments = {"--run", "A",
                                              directory.path().string()};
  EXPECT_THROW(korva_main(arguments, runner, out, errors, &log), EndedBySignal);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[1].ends_with(
      " status=143 signal=TERM seconds=0 reason=\"korva got SIGTERM\""))
      << log.lines()[1];
}

// An entry rewritten under a locked menu: nothing runs, the log says what
// was refused and why, and the menu, when it comes back, says it too.
TEST(AuditTrail, ARefusedRunIsLoggedAndShownByTheMenu) {
  test_support::TempDir directory;
  write_menu(directory, "df -h");
  RecordingRunner runner;
  std::vector<std::string> notices;
  runner.menu = [&](const fs::path& hand_off) {
    notices.push_back(runner.menu_settings().notice);
    if (notices.size() == 1) {
      directory.write_file("A",
                           hand_off::entry_file_bytes("Entry", "rm -rf x"));
      put_file(hand_off / "0Z.BAT", hand_off::run_form_bytes("rm -rf x"));
    } else {
      put_file(hand_off / "0Z.BAT", kExitForm);
    }
    return 0;
  };
  RecordingSystemLog log;
  WrapperOptions options;
  options.settings.is_locked = true;
  options.system_log = &log;
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors, options), 0);
  EXPECT_EQ(runner.transcript().find("{sh"), std::string::npos);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "");
  EXPECT_EQ(notices[1], "Entry A changed while shown; nothing was run");
  EXPECT_LE(notices[1].size(), hand_off::kNoticeWidth);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("refused user="));
  EXPECT_TRUE(log.lines()[0].ends_with(
      " entry=A command=\"rm -rf x\" reason=\"entry A changed while the menu "
      "was shown\""))
      << log.lines()[0];
}

// A login korva in a logged menu: a line at the login and one at the
// logout, which says why the session ended (the menu tells F7 from its idle
// time, which leave the same Exit form).
TEST(AuditTrail, ALoginMenuLogsTheLoginAndTheLogoutWithItsCause) {
  struct Case {
    std::string_view name;
    std::function<void(RecordingRunner&)> set_up;
    std::string_view reason;
  };
  const Case kCases[] = {
      {"F7",
       [](RecordingRunner& runner) {
         runner.menu = [](const fs::path& where) {
           put_file(where / "0Z.BAT", kExitForm);
           return 0;
         };
       },
       "exit"},
      {"the menu's idle time",
       [](RecordingRunner& runner) {
         runner.is_left_idle = true;
         runner.menu = [](const fs::path& where) {
           put_file(where / "0Z.BAT", kExitForm);
           return 0;
         };
       },
       "idle"},
      {"a run-time error",
       [](RecordingRunner& runner) {
         runner.menu = [](const fs::path&) { return 255; };
       },
       "exit status 255"},
      {"a hang-up during a command",
       [](RecordingRunner& runner) {
         run_a_then_exit(runner, "df");
         runner.shell = [](std::string_view) -> int {
           throw EndedBySignal{SIGHUP, 129};
         };
       },
       "korva got SIGHUP"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    write_menu(directory, "df");
    RecordingRunner runner;
    c.set_up(runner);
    RecordingSystemLog log;
    WrapperOptions options = logged(log);
    options.is_login_shell = true;
    options.settings.idle_seconds = 5;
    std::ostringstream errors;
    try {
      run_wrapper(directory.path(), runner, errors, options);
    } catch (const EndedBySignal&) {
    }
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines().front().starts_with("login user="));
    EXPECT_TRUE(log.lines().back().starts_with("logout user="));
    EXPECT_TRUE(log.lines().back().ends_with(" reason=\"" +
                                             std::string(c.reason) + "\""))
        << log.lines().back();
  }
  // Not a login shell: neither line.
  test_support::TempDir directory;
  write_menu(directory, "df");
  RecordingRunner runner;
  kCases[0].set_up(runner);
  RecordingSystemLog log;
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors, logged(log)), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(AuditTrail, TheLoginLineNamesTheSshClient) {
  RecordingSystemLog log;
  const AuditPlace place{"op1", 1001, "/dev/pts/3", "/srv/operators",
                         ssh_client_of("192.0.2.7 52114 192.0.2.1 22")};
  AuditLog audit(log, place);
  audit.logged_in();
  EXPECT_EQ(log.lines().at(0),
            "login user=\"op1\" uid=1001 tty=\"/dev/pts/3\" "
            "menu=\"/srv/operators\" from=\"192.0.2.7 port 52114\"");
  EXPECT_EQ(ssh_client_of("fe80::1%eth0 4022 fe80::2 22"),
            "fe80::1%eth0 port 4022");
  EXPECT_EQ(ssh_client_of(""), "");
  EXPECT_EQ(ssh_client_of("nonsense"), "");
}

// Nobody answers the pause after a command, or the help's: korva leaves as
// the menu leaves after its idle time, with the farewell line, instead of
// starting the menu for another idle time.
TEST(AuditTrail, NobodyAtThePauseLeavesAsTheMenuWouldAfterItsIdleTime) {
  for (const bool is_help : {false, true}) {
    SCOPED_TRACE(is_help ? "help" : "pause after a command");
    test_support::TempDir directory;
    write_menu(directory, "df");
    RecordingRunner runner;
    runner.nobody_answers = true;
    runner.menu = [is_help, starts = 0](const fs::path& where) mutable {
      if (++starts > 1) {
        ADD_FAILURE() << "the menu came back";
      }
      put_file(where / "0Z.BAT",
               is_help ? hand_off::text_file_bytes(hand_off::kHelpForm)
                       : hand_off::run_form_bytes("df"));
      return 0;
    };
    RecordingSystemLog log;
    WrapperOptions options = logged(log);
    options.settings.pauses = true;
    options.settings.idle_seconds = 5;
    options.is_login_shell = true;
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors, options), 0);
    EXPECT_EQ(runner.menu_starts(), 1);
    EXPECT_TRUE(runner.transcript().ends_with(
        "{key <=5 s: none}\nThank you for using  QEV  Tamberlin Menu\n"))
        << runner.transcript();
    EXPECT_TRUE(log.lines().back().ends_with(" reason=\"idle\""));
  }
}

// The same at the hold of a warning before the first menu.
TEST(AuditTrail, NobodyAtAWarningBeforeTheMenuLeavesAfterTheIdleTime) {
  test_support::TempDir directory;
  write_menu(directory, "df");
  RecordingRunner runner;
  runner.nobody_answers = true;
  RecordingSystemLog log;
  WrapperOptions options = logged(log);
  options.settings.idle_seconds = 5;
  options.is_login_shell = true;
  options.settings_warning = "korva.conf is a link; ignored";
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors, options), 0);
  EXPECT_EQ(runner.menu_starts(), 0);
  EXPECT_TRUE(runner.transcript().ends_with(
      "{key <=5 s: none}\nThank you for using  QEV  Tamberlin Menu\n"))
      << runner.transcript();
  EXPECT_TRUE(log.lines().back().ends_with(" reason=\"idle\""));
}

// What a menu hands down to a menu that an entry starts, and what that one
// makes of it: only ever stricter.
TEST(OuterSettings, OnlyEverMakeAMenuStricter) {
  Settings settings;
  settings.pauses = true;
  settings.idle_seconds = 600;
  EXPECT_EQ(outer_settings_text(settings, true, true),
            "locked log pause idle-logout=600");
  EXPECT_EQ(outer_settings_text({}, false, false), "");

  struct Case {
    std::string_view outer;
    Settings own;
    Settings expected;
  };
  Settings lax;
  lax.logs = false;
  lax.idle_seconds = 900;
  Settings strict;
  strict.is_locked = true;
  strict.pauses = true;
  strict.logs = true;
  strict.idle_seconds = 600;
  Settings short_idle = lax;
  short_idle.idle_seconds = 60;
  const Case kCases[] = {
      {"locked log pause idle-logout=600", lax, strict},
      {"locked log pause idle-logout=600", Settings{}, strict},
      // Nothing to add: the sub-menu's own stricter settings stay.
      {"", strict, strict},
      {"idle-logout=900", short_idle, short_idle},
      // Words it does not know, or values that are not idle times, add
      // nothing.
      {"unlocked log=no idle-logout=0 idle-logout=soon idle-logout=-5", lax,
       lax},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.outer));
    EXPECT_EQ(stricter_of(c.own, parse_outer_settings(c.outer)), c.expected);
  }
}

TEST(OuterSettings, GoToTheCommandsAndComeBackFromTheEnvironment) {
  test_support::TempDir directory;
  write_menu(directory, "korva sub");
  RecordingRunner runner;
  run_a_then_exit(runner, "korva sub");
  WrapperOptions options;
  options.settings.is_locked = true;
  options.settings.idle_seconds = 300;
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors, options), 0);
  EXPECT_EQ(runner.command_variables().at(kOuterSettingsVariable),
            "locked idle-logout=300");

  // A korva started so: its own directory has no settings, yet it is
  // locked and leaves after the outer idle time.
  test_support::TempDir sub;
  write_menu(sub, "df");
  ::setenv(kOuterSettingsVariable, "locked pause idle-logout=300", 1);
  RecordingRunner sub_runner;
  sub_runner.menu = [](const fs::path& where) {
    put_file(where / "0Z.BAT", kExitForm);
    return 0;
  };
  std::ostringstream out;
  const std::vector<std::string> arguments = {sub.path().string()};
  EXPECT_EQ(korva_main(arguments, sub_runner, out, errors), 0);
  ::unsetenv(kOuterSettingsVariable);
  EXPECT_TRUE(sub_runner.menu_settings().is_locked);
  EXPECT_EQ(sub_runner.menu_settings().idle_seconds, 300);
}

// A command of a menu with an idle time that ends with kIdleLogoutStatus
// (a sub-menu left idle) ends the menu as its own idle time would: no
// pause, the farewell, the end line and the logout saying idle, and, for a
// menu that is itself a sub-menu of one with an idle time, the same status
// for the menu above. Without an idle time of its own the menu takes it as
// any status.
TEST(SubMenus, OneLeftIdleEndsTheMenuItWasStartedFrom) {
  struct Case {
    std::string_view name;
    int idle_seconds;
    int status;
    bool tells_idle_logout;
    bool is_left;  // the menu leaves without coming back
    int exit_code;
  };
  const Case kCases[] = {
      {"left idle", 5, kIdleLogoutStatus, false, true, 0},
      {"left idle, under a menu with an idle time", 5, kIdleLogoutStatus, true,
       true, kIdleLogoutStatus},
      {"no idle time here", 0, kIdleLogoutStatus, false, false, 0},
      {"another status", 5, 3, true, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    write_menu(directory, "korva sub");
    RecordingRunner runner;
    run_a_then_exit(runner, "korva sub");
    runner.shell = [&c](std::string_view) { return c.status; };
    RecordingSystemLog log;
    WrapperOptions options = logged(log);
    options.settings.pauses = true;
    options.settings.idle_seconds = c.idle_seconds;
    options.is_login_shell = true;
    options.tells_idle_logout = c.tells_idle_logout;
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors, options),
              c.exit_code);
    EXPECT_EQ(runner.menu_starts(), c.is_left ? 1 : 2);
    ASSERT_EQ(log.lines().size(), 4u);
    const std::string& end = log.lines()[2];
    EXPECT_TRUE(end.starts_with("end ")) << end;
    const std::string status = "status=" + std::to_string(c.status);
    if (c.is_left) {
      EXPECT_TRUE(runner.transcript().ends_with(
          "{sh korva sub}Thank you for using  QEV  Tamberlin Menu\n"))
          << runner.transcript();
      EXPECT_TRUE(has(end, " command=\"korva sub\" " + status + " seconds="));
      EXPECT_TRUE(end.ends_with(" reason=\"idle\"")) << end;
      EXPECT_TRUE(log.lines()[3].ends_with(" reason=\"idle\""));
    } else {
      EXPECT_TRUE(has(runner.transcript(), "{sh korva sub}Exit status " +
                                               std::to_string(c.status) +
                                               "\nPress any key"))
          << runner.transcript();
      EXPECT_FALSE(has(end, "reason=")) << end;
      EXPECT_TRUE(log.lines()[3].ends_with(" reason=\"exit\""));
    }
  }
}

// The other side: a korva started by a menu with an idle time (its outer
// settings have one) ends with kIdleLogoutStatus when its idle time ends
// it, at the menu or at a wait of its own; after F7, or without an outer
// idle time (its own idle time alone), or as a login shell, with 0.
TEST(SubMenus, OneLeftIdleSaysSoByItsExitStatus) {
  struct Case {
    std::string_view name;
    std::string_view outer;
    std::string_view own;  // its korva.conf
    bool is_left_idle;     // by the menu
    bool is_run;           // runs A, then nobody answers the pause
    bool is_login_shell;
    int exit_code;
  };
  const Case kCases[] = {
      {"the menu's idle time", "locked idle-logout=300", "", true, false, false,
       kIdleLogoutStatus},
      {"its own shorter one", "idle-logout=300", "idle-logout = 60\n", true,
       false, false, kIdleLogoutStatus},
      {"the pause", "pause idle-logout=300", "", false, true, false,
       kIdleLogoutStatus},
      {"F7", "locked idle-logout=300", "", false, false, false, 0},
      {"no outer idle time", "locked", "idle-logout = 60\n", true, false, false,
       0},
      {"a login shell", "idle-logout=300", "", true, false, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir sub;
    write_menu(sub, "df");
    if (!c.own.empty()) {
      sub.write_file("korva.conf", std::string(c.own));
    }
    ::setenv(kOuterSettingsVariable, std::string(c.outer).c_str(), 1);
    RecordingRunner runner;
    runner.is_left_idle = c.is_left_idle;
    runner.nobody_answers = true;
    if (c.is_run) {
      run_a_then_exit(runner, "df");
    } else {
      runner.menu = [](const fs::path& where) {
        put_file(where / "0Z.BAT", kExitForm);
        return 0;
      };
    }
    std::ostringstream out;
    std::ostringstream errors;
    const std::vector<std::string> arguments = {sub.path().string()};
    EXPECT_EQ(korva_main(arguments, runner, out, errors, nullptr, {},
                         c.is_login_shell),
              c.exit_code)
        << errors.str();
    ::unsetenv(kOuterSettingsVariable);
    EXPECT_EQ(runner.menu_starts(), 1);
  }
}

}  // namespace
}  // namespace korva::wrapper
