// korva as a user or a script calls it, for what the wrapper itself does:
// --run carrying out an entry's command, the line after the menu has
// stopped, korva's own words (-c refused, no terminal, a failed write of its
// output) and wrong uses of its options.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/sample_menu.h"
#include "support/korva_call.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/program_runner.h"
#include "wrapper/wrapper.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

using Result = test_support::KorvaOutcome;
using test_support::korva;

// Gives a test a whole menu to start from; the test then writes over the one entry file it is
// about.
void make_menu(const TempDir& dir) { test_support::make_sample_menu(dir); }

TEST(RunEntry, RunsTheCommandInTheMenuDirectoryWithItsExitStatus) {
  TempDir dir;
  make_menu(dir);
  // An entry file holds its title on the first line and its command on the second. The relative
  // name where lands in the shell's current directory, which shows the place, and exit 3 shows
  // that the status is passed on.
  dir.write_file("C", "Where\r\npwd >where; exit 3\r\n");
  PosixProgramRunner runner(std::nullopt, "");
  const Result result = korva({"--run", "c", dir.path().string()}, runner);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(dir.read_file("where"), fs::canonical(dir.path()).string() + "\n");
}

TEST(RunEntry, TakesTheLineAsF1Does) {
  struct Case {
    const char* name;
    std::string entry_c;
    int shell_status;
    int exit_code;
    std::string transcript;
  };
  // The first command is cut right after its digits: "ls -l " is 6 characters and the digits are
  // 30, which makes 36. The second row sets a shell status of 9 but expects 0, since ECHO does not
  // go to the shell.
  const Case kCases[] = {
      // 36 characters reach the shell, without trailing blanks.
      {"a shell command",
       "Long\r\nls -l 123456789012345678901234567890 and more\r\n", 5, 5,
       "{sh ls -l 123456789012345678901234567890}"},
      {"the interpreter's ECHO", "Hello\r\nECHO hello there\r\n", 9, 0,
       "hello there\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_menu(dir);
    dir.write_file("C", c.entry_c);
    RecordingRunner runner;
    runner.shell = [&c](std::string_view) { return c.shell_status; };
    const Result result = korva({"--run=C", dir.path().string()}, runner);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(runner.transcript(), c.transcript);
    EXPECT_EQ(runner.menu_starts(), 0);
  }
}

TEST(RunEntry, RefusesAnEntryThatCannotRun) {
  struct Case {
    const char* name;
    std::string entry_c;  // "-" for none
    std::string message;
  };
  const Case kCases[] = {
      {"missing", "-", "C is missing: the menu would create it empty and stop"},
      {"broken", "Only one\r\n", "C holds only one line"},
      {"blank", hand_off::entry_file_bytes("", ""),
       "has no command; nothing was run"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_menu(dir);
    fs::remove(dir.path() / "C");
    if (c.entry_c != "-") {
      dir.write_file("C", c.entry_c);
    }
    RecordingRunner runner;
    const Result result = korva({"--run", "C", dir.path().string()}, runner);
    EXPECT_EQ(result.exit_code, 1);
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(result.errors.rfind("korva: ", 0), 0u);
    EXPECT_NE(result.errors.find(c.message), std::string::npos)
        << result.errors;
    EXPECT_EQ(runner.transcript(), "");
    // The menu would create a missing entry file; korva must report it and leave the directory as
    // it was.
    EXPECT_FALSE(c.entry_c == "-" && dir.exists("C"));
  }
}

TEST(StopDiagnosis, NamesTheEntryFileAfterTheMenuStopped) {
  TempDir dir;
  make_menu(dir);
  RecordingRunner runner;
  runner.menu = [](const fs::path&) { return 255; };
  std::ostringstream errors;
  // A stop with 255 is not enough for a message: with no entry file at fault, korva passes the
  // status on and says nothing.
  EXPECT_EQ(run_wrapper(dir.path(), runner, errors), 255);
  EXPECT_EQ(errors.str(), "") << "no entry file is at fault";

  // These lines end in a bare newline, unlike the CR LF of the entries that ran above. errors is
  // still empty here, so the comparison below sees the second run alone.
  dir.write_file("E", "Top\ntop\n");
  EXPECT_EQ(run_wrapper(dir.path(), runner, errors), 255);
  EXPECT_EQ(errors.str(), "korva: the menu stopped on " +
                              (dir.path() / "E").string() + "; korva --check " +
                              dir.path().string() + " tells what to mend\n");
}

// A stream whose every write fails, as standard output on a full disk.
class FullDevice : public std::streambuf {
 protected:
  // The buffer has no room of its own, so a single character comes through overflow and a run of
  // them through xsputn; both have to refuse, or some output would seem written.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(KorvasOwnWords, FailuresOfKorvaEndWithOneAndAMessage) {
  TempDir dir;
  make_menu(dir);
  {
    SCOPED_TRACE("-c, as ssh gives a login shell");
    RecordingRunner runner;
    const Result result = korva({"-c", "ls -l"}, runner);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors.rfind("korva: korva is a menu and runs no "
                                  "command given with -c",
                                  0),
              0u);
    EXPECT_EQ(runner.transcript(), "");
  }
  {
    SCOPED_TRACE("no terminal for the menu");
    RecordingRunner runner;
    runner.no_terminal = "standard input is not a terminal";
    const Result result = korva({dir.path().string()}, runner);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors, "korva: standard input is not a terminal\n");
    EXPECT_EQ(runner.menu_starts(), 0);
  }
  {
    SCOPED_TRACE("output that cannot be written");
    FullDevice device;
    std::ostream out(&device);
    std::ostringstream errors;
    RecordingRunner runner;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"},
          {"--list", dir.path().string()}}) {
      errors.str("");
      EXPECT_EQ(korva_main(arguments, runner, out, errors), 1);
      EXPECT_EQ(errors.str().rfind("korva: write error on standard output", 0),
                0u)
          << errors.str();
      // The failed write leaves the stream's error state set; once it is cleared, the next
      // arguments meet a stream that fails by its own write.
      out.clear();
    }
  }
  {
    SCOPED_TRACE("output into a pipe closed early");
    class ClosedPipe final : public OutputSink {
     public:
      void write(std::string_view) override {}
      // The sink accepts what is written and fails at the flush; EPIPE in errno is what tells a
      // closed pipe from a full disk.
      bool flush() override {
        errno = EPIPE;
        return false;
      }
    };
    ClosedPipe closed;
    std::ostringstream errors;
    RecordingRunner runner;
    // 0 is no signal, so it still stands if korva_main returns instead of throwing, and the check
    // below fails. A closed pipe ends korva without a message, while the full device above gives 1
    // and a line.
    int ended_by = 0;
    try {
      const std::vector<std::string> arguments = {"--list",
                                                  dir.path().string()};
      korva_main(arguments, runner, Output(closed), errors);
    } catch (const EndedBySignal& ended) {
      ended_by = ended.number;
    }
    EXPECT_EQ(ended_by, SIGPIPE);
    EXPECT_EQ(errors.str(), "");
  }
}

TEST(CommandLine, RejectsWrongUsesOfTheNewOptions) {
  // Wrong use ends with 2, where a failure of korva ends with 1. If several rules are broken, the
  // row fixes which is named: --check --null --cp437 is told of --null. K is the first letter past
  // J.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } kCases[] = {
      {{"--run"}, "--run needs a LETTER"},
      {{"--run", "K"}, "--run needs an entry LETTER from A to J, not 'K'"},
      {{"--run", "AB"}, "--run needs an entry LETTER from A to J, not 'AB'"},
      {{"--null"}, "--null goes with --list only"},
      {{"--list", "--cp437"}, "--cp437 goes with --list --null only"},
      {{"--check", "--null", "--cp437"}, "--null goes with --list only"},
      {{"--check", "--null"}, "--null goes with --list only"},
      {{"--list", "--check"}, "--list and --check cannot be given together"},
      {{"--list", "--list"}, "--list given twice"},
      {{"--check", "a", "b"}, "one DIRECTORY at most"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Result result = korva(c.arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors.rfind("korva: " + c.message, 0), 0u)
        << result.errors;
  }
}

}  // namespace
}  // namespace korva::wrapper
