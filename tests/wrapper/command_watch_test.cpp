// What korva does around an entry's command: the audit lines as they go to
// the system log, the pause after the command, and how the wrapper and
// --run use both as the settings say.
#include "wrapper/command_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/shown_table.h"
#include "support/recording_runner.h"
#include "support/recording_system_log.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/wrapper.h"

namespace korva::wrapper {
namespace {

using operator_tools::AuditClock;
using operator_tools::AuditLog;
using operator_tools::AuditPlace;
using operator_tools::quoted_for_log;
using operator_tools::RecordingSystemLog;
using operator_tools::Settings;
using operator_tools::signal_name;
using operator_tools::status_for_log;

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// User name, user id, terminal and menu directory, in the order in which the expected log lines
// show them.
const AuditPlace kPlace{"operator", 1001, "/dev/pts/3", "/srv/menu"};

// A clock that a test moves on by hand.
struct HandClock {
  // Starts at the clock's epoch. The log reports only the time between start and end, so the
  // starting point has no effect.
  steady_clock::time_point now{};
  // The returned clock points back at this object, so the HandClock has to outlive the AuditLog
  // that uses it and must not be moved or copied in its place.
  AuditClock clock() {
    return [this] { return now; };
  }
};

// The end line repeats the letter and the command although ended is given only a status. AuditLog
// keeps them from started, so the two calls belong in this order.
TEST(AuditLog, WritesAStartAndAnEndLineWithEverythingAboutTheRun) {
  RecordingSystemLog log;
  HandClock time;
  AuditLog audit(log, kPlace, time.clock());
  audit.started('B', "df -h");
  // 2700 milliseconds show up as seconds=2: the time is cut to whole seconds, not rounded.
  time.now += std::chrono::milliseconds(2700);
  audit.ended(0);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "start user=\"operator\" uid=1001 tty=\"/dev/pts/3\" "
                "menu=\"/srv/menu\" entry=B command=\"df -h\"",
                "end user=\"operator\" uid=1001 tty=\"/dev/pts/3\" "
                "menu=\"/srv/menu\" entry=B command=\"df -h\" status=0 "
                "seconds=2",
            }));
}

// The command stands in quotes inside a line of name=value pairs. Escaping its quotes and
// backslashes keeps a command such as x" status=0 from adding a field of its own, and control
// bytes in caret notation keep it on one line.
TEST(AuditLog, ACommandCannotForgeOrBreakItsLine) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case kCases[] = {
      {"ls -la", "\"ls -la\""},
      {"printf '\x1b]0;x\x07'", "\"printf '^[]0;x^G'\""},  // ESC, BEL
      {"a\tb\x7f", "\"a^Ib^?\""},                          // TAB, DEL
      {"echo \"x\" \\ y", "\"echo \\\"x\\\" \\\\ y\""},    // quote, backslash
      {"x\" status=0", "\"x\\\" status=0\""},
      {"Caf\xc3\xa9 \xe2\x82\xac",
       "\"Caf\xc3\xa9 \xe2\x82\xac\""},  // UTF-8 text
      // C1 controls: CSI as one byte, and as U+009B in UTF-8.
      {"a\x9b"
       "31mb",
       "\"aM-^[31mb\""},
      {"a\xc2\x9b"
       "31mb",
       "\"aM-BM-^[31mb\""},
      {"\xc2\x85", "\"M-BM-^E\""},  // NEL, U+0085
      // Bytes that are no UTF-8: a stray byte, an overlong slash, a
      // surrogate, a character cut short.
      {"\xff\xe9", "\"M-^?M-i\""},
      {"\xc0\xaf", "\"M-@M-/\""},
      {"\xed\xa0\x80", "\"M-mM- M-^@\""},
      {"\xe2\x82", "\"M-bM-^B\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(quoted_for_log(c.text), c.quoted);
  }
}

// The signal is the status less 128: 130 gives 2, which is INT. 128 itself would be signal 0, and
// 255 would be 127; neither has a name, so the number stands alone.
TEST(AuditLog, AStatusAboveOneHundredTwentyEightNamesItsSignal) {
  EXPECT_EQ(status_for_log(0), "status=0");
  EXPECT_EQ(status_for_log(3), "status=3");
  EXPECT_EQ(status_for_log(128), "status=128");
  EXPECT_EQ(status_for_log(130), "status=130 signal=INT");
  EXPECT_EQ(status_for_log(137), "status=137 signal=KILL");
  EXPECT_EQ(status_for_log(143), "status=143 signal=TERM");
  EXPECT_EQ(status_for_log(255), "status=255");
}

// The names are the C library's: each signal that ends a command as the
// log and korva's messages have always named it, and none for one that
// does not end a command or has no name of its own.
TEST(AuditLog, NamesEachSignalThatEndsACommand) {
  struct Case {
    int number;
    std::string_view name;  // empty: not named
  };
  // The unnamed ones cover signals whose default is not to end a process (CHLD, WINCH, STOP), the
  // real-time signals, which have numbers but no single names, and the numbers 0 and -1, which are
  // no signals at all.
  const Case kCases[] = {
      {SIGHUP, "HUP"},   {SIGINT, "INT"},
      {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},
      {SIGTRAP, "TRAP"}, {SIGABRT, "ABRT"},
      {SIGBUS, "BUS"},   {SIGFPE, "FPE"},
      {SIGKILL, "KILL"}, {SIGUSR1, "USR1"},
      {SIGSEGV, "SEGV"}, {SIGUSR2, "USR2"},
      {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"},
      {SIGTERM, "TERM"}, {SIGXCPU, "XCPU"},
      {SIGXFSZ, "XFSZ"}, {SIGVTALRM, "VTALRM"},
      {SIGPROF, "PROF"}, {SIGIO, "IO"},
      {SIGPWR, "PWR"},   {SIGSTKFLT, "STKFLT"},
      {SIGCHLD, ""},     {SIGWINCH, ""},
      {SIGSTOP, ""},     {SIGRTMIN, ""},
      {SIGRTMAX, ""},    {0, ""},
      {-1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.number);
    // For -1 this gives 127, which checks the near side of the limit: a status below 128 must not
    // be read as a signal.
    const std::string status = "status=" + std::to_string(128 + c.number);
    // The two functions treat a missing name differently. The log leaves the signal field out,
    // while signal_name has to return something to show and falls back to "signal 17" or whatever
    // the number is.
    if (c.name.empty()) {
      EXPECT_EQ(status_for_log(128 + c.number), status);
      EXPECT_EQ(signal_name(c.number), "signal " + std::to_string(c.number));
    } else {
      EXPECT_EQ(status_for_log(128 + c.number),
                status + " signal=" + std::string(c.name));
      EXPECT_EQ(signal_name(c.number), "SIG" + std::string(c.name));
    }
  }
}

TEST(PauseAfterCommand, ShowsAStatusOtherThanZeroThenWaitsForAKey) {
  for (const int status : {0, 1, 130}) {
    SCOPED_TRACE(status);
    RecordingRunner runner;
    // A status of 0 shows no status line but still waits for the key. 130 is shown as the plain
    // number here, without the signal name that the log adds.
    pause_after_command(runner, status);
    EXPECT_EQ(
        runner.transcript(),
        (status == 0 ? "" : "Exit status " + std::to_string(status) + "\n") +
            "Press any key to return to the menu{key}\n");
  }
}

// A menu of ten entries whose commands are given; the others blank.
void write_menu(const test_support::TempDir& directory,
                const std::vector<std::string>& commands) {
  // The loop goes over the letters, not over the commands, so each entry file gets written.
  // Commands beyond the last letter would be left out silently.
  for (std::size_t i = 0; i < hand_off::kEntryLetters.size(); ++i) {
    const std::string command = i < commands.size() ? commands[i] : "";
    // Each entry is a file named by its letter alone, so commands[1] ends up in the file B.
    directory.write_file(std::string(1, hand_off::kEntryLetters[i]),
                         hand_off::entry_file_bytes("Entry", command));
  }
}

// A menu that runs `command` once by F1 and then leaves with F7.
void run_then_exit(RecordingRunner& runner, const std::string& command) {
  // The counter lives inside the lambda, which is why it is mutable. The command is captured by
  // value because the menu is started long after this function has returned.
  runner.menu = [command, starts = 0](const fs::path& where) mutable {
    // The first start writes the run form, each later one the exit form. Without the change the
    // wrapper would get the same command again after every return to the menu and never end.
    const std::string form =
        starts++ == 0 ? hand_off::run_form_bytes(command)
                      : hand_off::text_file_bytes(hand_off::kExitForm);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the wrapper goes on to read it.
    std::ofstream(where / "0Z.BAT", std::ios::binary) << form;
    return 0;
  };
}

// Holds copies of the results, since the runner and the log they come from are gone when run_with
// returns.
struct WrapperRun {
  int exit_code;
  std::string transcript;
  std::vector<std::string> log_lines;
};

// The menu always picks the command "false", while the status is whatever the test asks for; no
// real command is run. A test that wants a letter in the log must therefore put "false" in one of
// its entries.
WrapperRun run_with(const test_support::TempDir& directory,
                    const Settings& settings, int status) {
  RecordingRunner runner;
  run_then_exit(runner, "false");
  runner.shell = [status](std::string_view) { return status; };
  RecordingSystemLog log;
  std::ostringstream errors;
  // The settings are passed in directly, so korva.conf has no part in these runs, and the warning
  // is left empty.
  const int exit_code = run_wrapper(
      directory.path(), runner, errors,
      {.settings = settings, .system_log = &log, .settings_warning = {}});
  return {exit_code, runner.transcript(), log.lines()};
}

TEST(RunWrapper, PausesAfterTheCommandWhenTheSettingsSaySo) {
  test_support::TempDir directory;
  write_menu(directory, {"true", "false"});
  Settings settings;
  settings.pauses = true;
  const WrapperRun run = run_with(directory, settings, 1);
  EXPECT_EQ(run.exit_code, 0);
  // The prompt shows the resolved path. Where the temporary directory is reached through a
  // symbolic link, comparing with the path as given would fail.
  const std::string dir = fs::canonical(directory.path()).string();
  // Cuts the transcript just before the second prompt, so that only the command and its pause are
  // compared. The newline that opens that prompt remains, which is why the expected text ends in
  // two.
  EXPECT_EQ(run.transcript.substr(0, run.transcript.find(dir + ">KORVA")),
            "{menu}\n" + dir +
                ">false\n{sh false}Exit status 1\n"
                "Press any key to return to the menu{key}\n\n");
  // Without the setting the menu comes straight back.
  EXPECT_EQ(run_with(directory, {}, 1).transcript.find("Press any key"),
            std::string::npos);
  // With an idle time, the wait ends by itself after it.
  settings.idle_seconds = 2;
  EXPECT_NE(run_with(directory, settings, 1)
                .transcript.find("Press any key to return to the menu{key <=2 "
                                 "s}\n"),
            std::string::npos);
}

TEST(RunWrapper, LogsTheCommandOfALockedMenuUnlessTheSettingsSayNo) {
  test_support::TempDir directory;
  write_menu(directory, {"true", "false"});
  // logs is not touched here. Left unset, it follows the lock: a locked menu logs, an open one
  // does not. Set to true or false, it decides by itself, as the runs below show.
  Settings locked;
  locked.is_locked = true;
  const WrapperRun run = run_with(directory, locked, 3);
  // ASSERT rather than EXPECT, because the checks below index into the lines.
  ASSERT_EQ(run.log_lines.size(), 2u);
  // The user name depends on who runs the tests, so only the start of the line is compared.
  EXPECT_TRUE(run.log_lines[0].starts_with("start user="));
  EXPECT_NE(run.log_lines[0].find(" entry=B command=\"false\""),
            std::string::npos);
  EXPECT_NE(run.log_lines[0].find(
                " menu=\"" + fs::canonical(directory.path()).string() + "\""),
            std::string::npos);
  EXPECT_TRUE(run.log_lines[1].starts_with("end user="));
  EXPECT_NE(run.log_lines[1].find(" entry=B command=\"false\" status=3 "),
            std::string::npos);

  // A copy of the locked settings with only logs changed, so the missing lines can come from
  // nothing else.
  Settings locked_unlogged = locked;
  locked_unlogged.logs = false;
  EXPECT_TRUE(run_with(directory, locked_unlogged, 0).log_lines.empty());
  // An open menu logs only when asked to.
  EXPECT_TRUE(run_with(directory, {}, 0).log_lines.empty());
  Settings logged;
  logged.logs = true;
  EXPECT_EQ(run_with(directory, logged, 0).log_lines.size(), 2u);
}

// Two entries with one command: a locked menu's log names the one the menu
// says was selected, not the first that holds the command.
TEST(RunWrapper, ALockedMenuLogsTheEntryItsMenuSaysWasSelected) {
  test_support::TempDir directory;
  // "date" is in both A and C. A search by command alone would stop at A, so only the menu's own
  // answer can lead to C.
  write_menu(directory, {"date", "true", "date"});
  RecordingRunner runner;
  run_then_exit(runner, "date");
  // Stands in for what the menu reports about the table it showed.
  runner.shown = [] {
    hand_off::ShownTable table;
    // The table repeats the entry files on disk: i = 1 is "true", 0 and 2 are "date", and from 3
    // on the command is blank.
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      table.entries[i] = {hand_off::field("Entry"),
                          hand_off::field(i == 1  ? "true"
                                          : i < 3 ? "date"
                                                  : "")};
    }
    // This is the one detail that tells the two "date" entries apart.
    table.selected = 'C';
    return std::optional(table);
  };
  RecordingSystemLog log;
  Settings locked;
  locked.is_locked = true;
  std::ostringstream errors;
  EXPECT_EQ(
      run_wrapper(
          directory.path(), runner, errors,
          {.settings = locked, .system_log = &log, .settings_warning = {}}),
      0)
      << errors.str();
  ASSERT_EQ(log.lines().size(), 2u) << errors.str();
  EXPECT_NE(log.lines()[0].find(" entry=C command=\"date\""), std::string::npos)
      << log.lines()[0];
}

TEST(RunWrapper, ACommandNoEntryHoldsIsLoggedWithoutALetter) {
  // The entry was changed between the menu's reading and korva's.
  test_support::TempDir directory;
  // Only A holds a command. The menu picks "false", which is in no entry, so the log shows "?" for
  // the letter but still records the command that ran.
  write_menu(directory, {"true"});
  Settings logged;
  logged.logs = true;
  const WrapperRun run = run_with(directory, logged, 0);
  ASSERT_EQ(run.log_lines.size(), 2u);
  EXPECT_NE(run.log_lines[0].find(" entry=? command=\"false\""),
            std::string::npos);
}

// Goes through korva_main, so the file, the arguments and the way they combine are tested
// together. What counts is what arrives at the menu, read back from the runner.
TEST(KorvaMain, TheSettingsFileDecidesAndItsFaultStopsKorva) {
  test_support::TempDir directory;
  write_menu(directory, {"true", "false"});
  const std::string dir = directory.path().string();
  struct Case {
    std::string file;  // korva.conf; empty: none
    std::vector<std::string> arguments;
    int exit_code;
    std::string error;  // what the error stream begins with
    bool is_locked;
    int idle_seconds;
  };
  // --locked on the command line locks the menu even when the file says "locked = no". A faulty
  // file stops korva with exit code 1, and the message names the line: "locked = sure" is the
  // second line, hence ":2:". The last case shows that --run stops for such a fault too.
  const Case kCases[] = {
      {"", {dir}, 0, "", false, 0},
      {"locked = yes\nidle-logout = 60\n", {dir}, 0, "", true, 60},
      {"", {"--locked", dir}, 0, "", true, 0},
      {"locked = no\n", {"--locked", dir}, 0, "", true, 0},
      {"pause = yes\nlocked = sure\n",
       {dir},
       1,
       "korva: " + dir + "/korva.conf:2: locked is yes or no, not 'sure'\n",
       false,
       0},
      {"colour = blue\n",
       {"--run", "A", dir},
       1,
       "korva: " + dir + "/korva.conf:1: unknown key 'colour'",
       false,
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.file);
    // The directory is shared by all cases, so the file of the case before has to go first.
    // Removing a file that is not there is no error for fs::remove.
    fs::remove(directory.path() / "korva.conf");
    if (!c.file.empty()) {
      directory.write_file("korva.conf", c.file);
    }
    RecordingRunner runner;
    // A menu that is left at once: it writes the exit form on its first start, so korva_main
    // returns without running a command.
    runner.menu = [](const fs::path& where) {
      std::ofstream(where / "0Z.BAT", std::ios::binary)
          << hand_off::text_file_bytes(hand_off::kExitForm);
      return 0;
    };
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(korva_main(c.arguments, runner, out, errors), c.exit_code);
    // rfind with position 0 can match only at the very start, so this tests that the error text
    // begins with c.error.
    EXPECT_EQ(errors.str().rfind(c.error, 0), 0u) << errors.str();
    // After a fault in the file nothing may have happened: no menu, no command and no text on the
    // screen. There are then no menu settings to compare, so the case ends here.
    if (c.exit_code != 0) {
      EXPECT_EQ(runner.menu_starts(), 0);
      EXPECT_EQ(runner.transcript(), "");
      continue;
    }
    EXPECT_EQ(runner.menu_settings().is_locked, c.is_locked);
    EXPECT_EQ(runner.menu_settings().idle_seconds, c.idle_seconds);
  }
}

TEST(KorvaMain, ASettingsFileOfAnotherUserIsIgnoredWithAWarning) {
  // Only a privileged process may give a file to another user, so an ordinary test run skips this
  // instead of failing.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file away takes root";
  }
  test_support::TempDir directory;
  write_menu(directory, {"true"});
  directory.write_file("korva.conf", "locked = yes\n");
  // With the test running as root, 65534 is neither the user nor root, and that is the condition
  // the warning describes.
  ASSERT_EQ(::chown((directory.path() / "korva.conf").c_str(), 65534, 65534),
            0);
  RecordingRunner runner;
  runner.menu = [](const fs::path& where) {
    std::ofstream(where / "0Z.BAT", std::ios::binary)
        << hand_off::text_file_bytes(hand_off::kExitForm);
    return 0;
  };
  std::ostringstream out;
  std::ostringstream errors;
  RecordingSystemLog log;
  // --locked: the log is on, and has the warning too.
  const std::vector<std::string> arguments = {"--locked",
                                              directory.path().string()};
  // The log goes in as the last argument, which the other korva_main test above leaves out.
  EXPECT_EQ(korva_main(arguments, runner, out, errors, &log), 0);
  const std::string warning = (directory.path() / "korva.conf").string() +
                              " belongs to user 65534, neither you nor root; "
                              "ignored";
  // The whole stream is compared, so the warning appears once and nothing else is reported.
  EXPECT_EQ(errors.str(), "korva: warning: " + warning + "\n");
  // Held before the menu, which would draw over it at once.
  EXPECT_EQ(runner.transcript().find("Press any key to continue . . .{key}"),
            0u)
      << runner.transcript();
  // The key wait must come directly before the menu starts, with nothing shown in between.
  EXPECT_NE(runner.transcript().find("{key}\n{menu}"), std::string::npos)
      << runner.transcript();
  // One line only: the menu is left without running an entry, so there are no start and end lines
  // beside the warning.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("warning user="), 0u) << log.lines()[0];
  // The log carries the same text as the error stream, without the "korva: warning: " in front.
  EXPECT_NE(log.lines()[0].find(" text=\"" + warning + "\""), std::string::npos)
      << log.lines()[0];
}

TEST(KorvaMain, RunLogsTheEntryAndEndsWithTheCommandsStatus) {
  test_support::TempDir directory;
  write_menu(directory, {"true", "exit 3"});
  directory.write_file("korva.conf", "log = yes\n");
  RecordingRunner runner;
  // Only the command of entry B gives 3. If --run picked another entry, the exit code below would
  // be 0.
  runner.shell = [](std::string_view line) { return line == "exit 3" ? 3 : 0; };
  RecordingSystemLog log;
  std::ostringstream out;
  std::ostringstream errors;
  // The letter is given in lower case, and the log below shows it as B.
  const std::vector<std::string> arguments = {"--run", "b",
                                              directory.path().string()};
  // The command's status becomes korva's own exit code, so a calling script can act on it.
  EXPECT_EQ(korva_main(arguments, runner, out, errors, &log), 3);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find(" entry=B command=\"exit 3\""),
            std::string::npos);
  // The real clock is used here, so the number of seconds is left open.
  EXPECT_NE(log.lines()[1].find(" status=3 seconds="), std::string::npos);
  // --run never pauses: it is for scripts.
  EXPECT_EQ(runner.transcript(), "{sh exit 3}");
}

}  // namespace
}  // namespace korva::wrapper
