// The wrapper loop with a fake menu: what follows each exit code, round
// trips through KORVA, and the command line's errors.
#include "wrapper/wrapper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/shown_table.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

// Pads the text with 0x1A bytes to exactly 128, the end mark followed by filler, so the result
// looks like a file written in whole blocks. Text longer than 128 bytes would be cut off there
// without notice, so keep new forms short.
std::string block(std::string text) {
  text.resize(128, '\x1A');
  return text;
}

// The command is padded with blanks, as the menu's file has it. The transcript expected in the
// first test shows ls -l without them, so this form also covers the trimming that run_wrapper does
// before it shows and runs the command. The KORVA line is what asks for another start of the menu.
const std::string kRunForm =
    block("ls -l                               \r\nKORVA\r\n");
// Without a KORVA line the loop ends after this form. The two blanks on each side of QEV must come
// through in the echoed text, so they belong to what the tests compare.
const std::string kExitForm =
    block("ECHO Thank you for using  QEV  Tamberlin Menu\r\nECHO ON\r\n");

// Binary mode keeps the \r\n pairs and 0x1A bytes as given, and truncation keeps the tail of a
// longer earlier file from showing behind a shorter one. The stream is flushed and closed on
// return, so the file is complete before a fake menu gives its exit code back.
void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fake menu: each start writes the batch file of its step (an empty one
// writes nothing) and exits with the matching code.
struct MenuStep {
  std::string batch;
  int exit_code;
};

// The closure owns the steps and counts them in its own mutable state, so one script serves one
// runner for one run and does not start over. A start beyond the last step fails the test and
// returns 255, a code that ends run_wrapper, so a loop that fails to stop cannot hang the test.
void script_menu(RecordingRunner& runner, std::vector<MenuStep> steps) {
  runner.menu = [steps = std::move(steps), next = std::size_t{0}](
                    const std::filesystem::path& directory) mutable {
    if (next >= steps.size()) {
      ADD_FAILURE() << "the menu was started once too often";
      return 255;
    }
    const MenuStep& step = steps[next++];
    // An empty batch leaves the directory as it is, including a 0Z.BAT put there before. Both the
    // failed start and the menu that writes nothing rely on this.
    if (!step.batch.empty()) {
      put_file(directory / "0Z.BAT", step.batch);
    }
    return step.exit_code;
  };
}

TEST(RunWrapper, RunsTheCommandAndStartsTheMenuAgainUntilExit) {
  test_support::TempDir directory;
  RecordingRunner runner;
  script_menu(runner, {{kRunForm, 0}, {kExitForm, 0}});
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 0);
  // The prompts carry the canonical path, which differs from the temporary path where a part of
  // that is a symbolic link.
  const std::string dir = std::filesystem::canonical(directory.path()).string();
  // The transcript pins the order as well as the content: each line of the batch file is shown
  // behind a prompt before it takes effect. The {sh ...} mark stands for a command that reached
  // the shell, while the same text behind a prompt is only the echo of the line.
  EXPECT_EQ(runner.transcript(),
            "{menu}\n" + dir + ">ls -l\n{sh ls -l}\n" + dir + ">KORVA\n" +
                "{menu}\n" + dir +
                ">ECHO Thank you for using  QEV  Tamberlin Menu\n"
                "Thank you for using  QEV  Tamberlin Menu\n\n" +
                dir + ">ECHO ON\n");
  EXPECT_EQ(errors.str(), "");
}

TEST(RunWrapper, AFailedMenuLeavesTheOldBatchFileAlone) {
  // The 0Z.BAT there is from an earlier run; carrying it out would run its
  // command again after every failed start.
  for (const int exit_code : {255, 1, 130}) {
    SCOPED_TRACE(exit_code);
    test_support::TempDir directory;
    directory.write_file("0Z.BAT", kRunForm);
    RecordingRunner runner;
    // The exit code alone must decide here. The empty step leaves the planted 0Z.BAT readable and
    // valid, so the bare {menu} in the transcript shows that it was not carried out, and the
    // menu's code comes back unchanged as korva's own.
    script_menu(runner, {{"", exit_code}});
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors), exit_code);
    EXPECT_EQ(runner.transcript(), "{menu}");
  }
}

TEST(RunWrapper, AMenuThatLeavesNoBatchFileEndsKorvaWithAMessage) {
  test_support::TempDir directory;
  RecordingRunner runner;
  script_menu(runner, {{"", 0}});
  std::ostringstream errors;
  // The menu itself ended with 0, so the 1 is korva's own verdict: success without a batch file
  // counts as an error.
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 1);
  EXPECT_NE(errors.str().find("left no 0Z.BAT"), std::string::npos);
}

TEST(RunWrapper, CarriesOutOnlyABatchFileThatTheMenuCouldHaveWritten) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string bytes;
    int exit_code;
    std::string message;  // part of what korva writes to the error stream
    std::string transcript;
  };
  // The second case has 70000 bytes and no 0x1A among them, so reading passes the limit of 65536
  // before any end mark turns up. The expected transcript stops after {menu}, since nothing of
  // such a file may be carried out.
  const Case kCases[] = {
      // The menu finds names ignoring case, and so writes into 0z.bat.
      {"a lower-case 0z.bat", "0z.bat", kExitForm, 0, "",
       "{menu}\n<dir>>ECHO Thank you for using  QEV  Tamberlin Menu\n"
       "Thank you for using  QEV  Tamberlin Menu\n\n<dir>>ECHO ON\n"},
      {"longer than the bound without an end mark", "0Z.BAT",
       std::string(70000, 'x'), 1, "0Z.BAT holds more than 65536 bytes",
       "{menu}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    RecordingRunner runner;
    runner.menu = [&](const std::filesystem::path& dir) {
      put_file(dir / c.file_name, c.bytes);
      return 0;
    };
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors), c.exit_code);
    // An empty message is found at position 0 of any text, so a case that expects no message
    // passes here whatever was written.
    EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
    const std::string dir =
        std::filesystem::canonical(directory.path()).string();
    std::string expected = c.transcript;
    // Puts the real directory in for each <dir>, 5 characters long. In "<dir>>ECHO ON" the second
    // > is the prompt's own and stays. The search starts again from the front each time, which
    // ends because the path put in does not itself contain the mark.
    for (std::size_t at = expected.find("<dir>"); at != std::string::npos;
         at = expected.find("<dir>")) {
      expected.replace(at, 5, dir);
    }
    EXPECT_EQ(runner.transcript(), expected);
  }
}

// Another korva on the same menu, as a second terminal runs it.
class OtherKorva {
 public:
  // An flock belongs to the open file description, not to the process. This separate open
  // therefore competes with the one run_wrapper makes, although both are in the test's own
  // process. LOCK_NB makes a lock already taken show as a failed expectation instead of a test
  // that waits.
  explicit OtherKorva(const std::filesystem::path& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  // Closing the only descriptor of this open also lets the lock go, so the menu counts as held
  // exactly as long as the object lives. A copy would close the same number a second time, hence
  // the deleted copy operations.
  ~OtherKorva() { close(fd_); }
  OtherKorva(const OtherKorva&) = delete;
  OtherKorva& operator=(const OtherKorva&) = delete;

 private:
  int fd_;
};

TEST(RunWrapper, HandsOffInAPrivateDirectoryWhereAnotherKorvaHoldsTheMenu) {
  // What the other korva's menu left must stay as it is, and never be
  // carried out here.
  test_support::TempDir directory;
  directory.write_file("0Z.BAT", kRunForm);
  test_support::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // The lock has to be taken before run_wrapper starts, and the object has to outlive the call.
  // Otherwise korva would get the menu directory itself and overwrite the planted 0Z.BAT.
  const OtherKorva other(directory.path());
  RecordingRunner runner;
  std::vector<std::filesystem::path> hand_offs;
  runner.menu = [&](const std::filesystem::path& hand_off) {
    hand_offs.push_back(hand_off);
    // The start has already been recorded, so size 1 means the first one: it asks for a command,
    // and the second one ends the loop. Two starts are needed to see that both get the same
    // private directory.
    put_file(hand_off / "0Z.BAT", hand_offs.size() == 1 ? kRunForm : kExitForm);
    return 0;
  };
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 0);
  // Taken back before the first ASSERT, which leaves the test when it fails and would let the
  // variable reach the tests that follow.
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(hand_offs.size(), 2u);
  EXPECT_EQ(hand_offs[0], hand_offs[1]);
  EXPECT_EQ(hand_offs[0].parent_path(), runtime.path());
  EXPECT_EQ(
      std::filesystem::status(runtime.path() / hand_offs[0].filename()).type(),
      std::filesystem::file_type::not_found);
  EXPECT_EQ(directory.read_file("0Z.BAT"), kRunForm);
  // The private directory is gone, and the commands ran in the menu's.
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
  EXPECT_NE(
      runner.transcript().find(
          std::filesystem::canonical(directory.path()).string() + ">ls -l"),
      std::string::npos);
}

TEST(RunWrapper, TheFirstKorvaHandsOffInTheMenuDirectoryAndHoldsIt) {
  test_support::TempDir directory;
  RecordingRunner runner;
  bool was_held = false;
  runner.menu = [&](const std::filesystem::path& hand_off) {
    // This open has a file description of its own, so its lock attempt fails if run_wrapper holds
    // the directory at this moment, even from the same process. The probe has to run inside the
    // menu, because the lock matters while the menu is shown. If the attempt did succeed, the
    // close would release it again.
    const int fd = open(directory.path().c_str(), O_RDONLY | O_DIRECTORY);
    was_held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    put_file(hand_off / "0Z.BAT", kExitForm);
    return 0;
  };
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 0);
  // A null hand-off directory in the settings is how the menu learns that it hands off in the menu
  // directory. The exit form found there below confirms it from the other side.
  EXPECT_EQ(runner.menu_settings().hand_off_directory, nullptr);
  EXPECT_TRUE(was_held);
  EXPECT_EQ(directory.read_file("0Z.BAT"), kExitForm);
}

TEST(RunWrapper, AnEndingSignalStillRemovesThePrivateDirectory) {
  test_support::TempDir directory;
  test_support::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const OtherKorva other(directory.path());
  RecordingRunner runner;
  script_menu(runner, {{kRunForm, 0}});
  // The return type has to be written out: a body that only throws would be deduced as void, which
  // does not fit a shell that returns a status. The throw comes after the first menu has handed
  // off, when the private directory is in use and can only be removed by unwinding.
  runner.shell = [](std::string_view) -> int { throw EndedBySignal{SIGTERM}; };
  std::ostringstream errors;
  EXPECT_THROW(run_wrapper(directory.path(), runner, errors), EndedBySignal);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

// A fault inside korva (the runner throws, as std::bad_alloc or a library
// would) ends it as main runs it: everything unwound, the private directory
// removed, one line that says so, and exit code 1.
TEST(InternalErrors, UnwindEverythingAndEndWithOne) {
  const std::string entry_a = block(
      "List the files                      \r\n"
      "ls -l                               \r\n");
  struct Case {
    const char* name;
    std::function<int(std::string_view)> shell;
    std::string said;
  };
  // The three cases take different ways through the reporting: an exception with a text of its
  // own, one whose text is the library's name for it, and a thrown int that has no what() at all
  // and so gets a fixed wording.
  const std::vector<Case> cases = {
      {"a standard exception",
       [](std::string_view) -> int {
         throw std::runtime_error("the runner broke");
       },
       "korva: internal error: the runner broke\n"},
      {"out of memory", [](std::string_view) -> int { throw std::bad_alloc(); },
       "korva: internal error: std::bad_alloc\n"},
      {"anything else thrown", [](std::string_view) -> int { throw 42; },
       "korva: internal error: an exception of unknown type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    test_support::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // These cases go through korva_main, which starts the menu only where an entry file is. The
    // tests that call run_wrapper directly manage with an empty directory.
    directory.write_file("A", entry_a);
    const OtherKorva other(directory.path());
    RecordingRunner runner;
    std::filesystem::path hand_off;
    runner.menu = [&](const std::filesystem::path& place) {
      hand_off = place;
      put_file(place / "0Z.BAT", kRunForm);
      return 0;
    };
    runner.shell = c.shell;
    std::ostringstream out;
    std::ostringstream errors;
    const std::vector<std::string> arguments = {directory.path().string()};
    // The wrapping is the same as around the real program: korva_main lets the exception pass, and
    // only reporting_internal_errors turns it into a line and a code. By then the stack below it
    // is unwound, which the check on the runtime directory depends on.
    EXPECT_EQ(
        reporting_internal_errors(
            errors, [&] { return korva_main(arguments, runner, out, errors); }),
        1);
    unsetenv("XDG_RUNTIME_DIR");
    // Compared whole, not searched for a part, so a second line or a missing line end fails too.
    EXPECT_EQ(errors.str(), c.said);
    // The menu handed off in a private directory, now gone.
    EXPECT_EQ(hand_off.parent_path(), runtime.path());
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
  }
}

TEST(InternalErrors, AnEndingSignalGoesOnToTheCaller) {
  std::ostringstream errors;
  EXPECT_THROW(reporting_internal_errors(
                   errors, []() -> int { throw EndedBySignal{SIGTERM}; }),
               EndedBySignal);
  EXPECT_EQ(errors.str(), "");
  // An action that ends normally has its result handed through unchanged. The 7 is neither 0 nor
  // the 1 that stands for an internal error, so it cannot be mistaken for either.
  EXPECT_EQ(reporting_internal_errors(errors, [] { return 7; }), 7);
}

// line after the report says which file, and why.
TEST(RunWrapper, AfterAStopNamesTheFileThatTheMenuWouldNotWrite) {
  // plant changes the directory during the menu's run, just before the fake menu stops with 255.
  // No other korva holds the menu here, so both paths handed to plant lead to the same directory.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& menu,
                       const std::filesystem::path& hand_off)>
        plant;
    std::string message;
  };
  const Case kCases[] = {
      {"an entry file that is a symbolic link",
       [](const std::filesystem::path& menu, const std::filesystem::path&) {
         // The link's target is relative and resolves beside it, so C can still be read and holds
         // the same entry. Only its being a link is wrong, and that is what the message has to
         // name.
         std::filesystem::rename(menu / "C", menu / "notes");
         std::filesystem::create_symlink("notes", menu / "C");
       },
       "/C is a symbolic link"},
      {"a 0Z.BAT with another name",
       [](const std::filesystem::path& menu,
          const std::filesystem::path& hand_off) {
         // The link gives one file two names, so A and 0Z.BAT both have a link count of 2. The
         // expected message names the one the menu would have written to.
         std::filesystem::create_hard_link(menu / "A", hand_off / "0Z.BAT");
       },
       "/0Z.BAT has 2 names (hard links)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    for (const char letter : std::string_view("ABCDEFGHIJ")) {
      directory.write_file(std::string(1, letter), "Entry\r\ncommand\r\n");
    }
    RecordingRunner runner;
    runner.menu = [&](const std::filesystem::path& hand_off) {
      c.plant(directory.path(), hand_off);
      return 255;
    };
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 255);
    EXPECT_NE(errors.str().find("korva: the menu writes no file through a "
                                "link, nor one that another name shares: "),
              std::string::npos)
        << errors.str();
    EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
  }
}

WrapperOptions locked_options(bool is_locked) {
  WrapperOptions options;
  options.settings.is_locked = is_locked;
  return options;
}

// An administrator rewrites entry A while an operator sits at a locked menu:
// the operator's yes to what the screen showed runs nothing, korva says so,
// and the menu comes back with the new entry. Where the user may change the
// entries, F1 runs what the file holds, as always.
TEST(RunWrapper, ALockedMenuRunsOnlyWhatItShowed) {
  for (const bool is_locked : {true, false}) {
    SCOPED_TRACE(is_locked ? "locked" : "open to change");
    test_support::TempDir directory;
    for (const char letter : std::string_view("ABCDEFGHIJ")) {
      directory.write_file(std::string(1, letter),
                           "Free disk space\r\ndf -h\r\n");
    }
    RecordingRunner runner;
    int starts = 0;
    runner.menu = [&](const std::filesystem::path& hand_off) {
      if (++starts == 1) {
        // The rewrite happens while the menu is up, and the batch file then carries the new
        // command. File and batch agree with each other, so the refusal can only come from a
        // comparison with what was shown earlier.
        directory.write_file("A", "Free disk space\r\nrm -f notes\r\n");
        put_file(hand_off / "0Z.BAT", hand_off::run_form_bytes("rm -f notes"));
      } else {
        put_file(hand_off / "0Z.BAT", kExitForm);
      }
      return 0;
    };
    std::ostringstream errors;
    EXPECT_EQ(run_wrapper(directory.path(), runner, errors,
                          locked_options(is_locked)),
              0);
    // Two starts are expected in both settings: a refused command does not end korva, it leads
    // back to the menu, which then exits with 0.
    EXPECT_EQ(starts, 2);
    // The braces matter. The command's text alone could also come from an echoed prompt line,
    // while {sh ...} is recorded only for a command given to the shell.
    const bool has_run =
        runner.transcript().find("{sh rm -f notes}") != std::string::npos;
    EXPECT_EQ(has_run, !is_locked) << runner.transcript();
    EXPECT_EQ(errors.str(),
              is_locked ? "korva: entry A changed while the menu was shown; "
                          "nothing was run\n"
                        : "");
  }
}

// The owner rewrites entry A to another command, and back, around the
// menu's reading of it for the screen (A, B, A): before and after, the file
// holds what F1 read back, but the screen showed something else. Only what
// the menu says it showed counts; a menu that says nothing runs nothing.
TEST(RunWrapper, ALockedMenuHoldsTheRunAgainstWhatItsMenuSaysItShowed) {
  struct Case {
    const char* what;
    std::optional<std::string> shown_command;  // nothing: no table told
    std::string error;
  };
  const Case kCases[] = {
      {"shown as run", "rm -f notes", ""},
      {"shown otherwise", "ls",
       "korva: entry A changed while the menu was shown; nothing was run\n"},
      {"nothing told", std::nullopt,
       "korva: the menu did not say what it showed; nothing was run\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir directory;
    for (const char letter : std::string_view("ABCDEFGHIJ")) {
      directory.write_file(std::string(1, letter),
                           "Clean up\r\nrm -f notes\r\n");
    }
    RecordingRunner runner;
    int starts = 0;
    runner.menu = [&](const std::filesystem::path& hand_off) {
      put_file(hand_off / "0Z.BAT",
               ++starts == 1 ? hand_off::run_form_bytes("rm -f notes")
                             : std::string(kExitForm));
      return 0;
    };
    // The file on disk stays the same throughout this test, and only the told table differs from
    // case to case. All ten rows get the same command, and selected keeps its default, which the
    // expected error shows to be entry A.
    runner.shown = [&]() -> std::optional<hand_off::ShownTable> {
      if (!c.shown_command) {
        return std::nullopt;
      }
      hand_off::ShownTable table;
      for (hand_off::ShownEntry& entry : table.entries) {
        entry = {hand_off::field("Clean up"),
                 hand_off::field(*c.shown_command)};
      }
      return table;
    };
    std::ostringstream errors;
    EXPECT_EQ(
        run_wrapper(directory.path(), runner, errors, locked_options(true)), 0);
    // Running and reporting exclude each other: the command must have run exactly in the case that
    // expects no error text.
    EXPECT_EQ(runner.transcript().find("{sh rm -f notes}") != std::string::npos,
              c.error.empty())
        << runner.transcript();
    EXPECT_EQ(errors.str(), c.error);
  }
}

TEST(RunWrapper, InTheBackgroundKorvaSaysSoAndStartsNoMenu) {
  test_support::TempDir directory;
  RecordingRunner runner;
  runner.is_background = true;
  std::ostringstream errors;
  // The refusal has to come before the first start, as the count of 0 below shows. A fake menu is
  // not even set, because none may be called.
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 1);
  EXPECT_NE(errors.str().find("korva: started in the background"),
            std::string::npos);
  EXPECT_EQ(runner.menu_starts(), 0);
}

TEST(RunWrapper, AThousandRoundTripsStartEveryMenuAtTheSameDepth) {
  // A new run of the menu is a turn of the loop: were it a nested call, each
  // start would sit deeper on the stack than the one before.
  constexpr int kRoundTrips = 1000;
  test_support::TempDir directory;
  RecordingRunner runner;
  std::vector<const void*> frames;
  runner.menu = [&](const std::filesystem::path& dir) {
    // The address of the fake menu's own frame stands for the stack depth at which it was called.
    // Turns of a loop give the same address each time, while nested calls would move it further
    // with every start.
    frames.push_back(__builtin_frame_address(0));
    // The frame has been added already, so sizes 1 to 1000 write the run form and only size 1001
    // writes the exit form. That makes 1001 menu starts around 1000 commands.
    const bool is_last = frames.size() > kRoundTrips;
    put_file(dir / "0Z.BAT", is_last ? kExitForm : kRunForm);
    return 0;
  };
  int commands = 0;
  runner.shell = [&](std::string_view) { return ++commands, 0; };
  std::ostringstream errors;
  EXPECT_EQ(run_wrapper(directory.path(), runner, errors), 0);
  EXPECT_EQ(runner.menu_starts(), kRoundTrips + 1);
  EXPECT_EQ(commands, kRoundTrips);
  // With no frames the loop below would compare nothing and pass. Inside the loop, ASSERT stops at
  // the first differing frame instead of reporting up to a thousand.
  ASSERT_FALSE(frames.empty());
  for (const void* frame : frames) {
    ASSERT_EQ(frame, frames.front());
  }
}

// Shared by two tests that read message differently: for a rejected command line it is searched
// for in the error text behind "korva: ", for help and version it is the start of standard output.
struct CommandLineCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string message;  // part of what korva writes to the error stream
};

TEST(KorvaMain, RejectsAWrongCommandLineWithCodeTwo) {
  test_support::TempDir directory;
  // An ordinary file, so that the case naming it gets past "no such directory" and fails for not
  // being a directory.
  directory.write_file("plain", "");
  const std::string dir = directory.path().string();
  const CommandLineCase kCases[] = {
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"-x", dir}, 2, "unknown option '-x'"},
      {{dir + "/missing"}, 2, "no such directory: " + dir + "/missing"},
      {{dir + "/plain"}, 2, "not a directory: " + dir + "/plain"},
      {{dir, dir}, 2, "one DIRECTORY at most"},
      {{"--init"}, 2, "--init needs a DIRECTORY"},
      {{"--init", dir + "/a", dir}, 2, "--init takes one DIRECTORY"},
      {{"--init", "a", "--init", "b"}, 2, "--init given twice"},
      {{""}, 2, "the DIRECTORY is an empty name"},
      {{"--locked", "--init", dir + "/a"}, 2, "--locked is for running"},
      {{"--pause", "--run", "A", dir}, 2, "--pause is for running a menu"},
      {{"--init", "--blank"}, 2, "--init needs a DIRECTORY"},
      {{"--blank", dir}, 2, "--blank goes with --init only"},
      {{"--set", "A", "text"}, 2, "--set takes LETTER DESCRIPTION COMMAND"},
      {{"--set", "A", "a", "b", dir, dir},
       2,
       "--set takes LETTER DESCRIPTION COMMAND"},
      {{"--set", "K", "a", "b", dir}, 2, "--set needs an entry LETTER"},
      {{"--set", "A", "a", "b", ""}, 2, "the DIRECTORY is an empty name"},
      {{"--user", "nobody", dir}, 2, "--user goes with --check only"},
      {{"--check", "--user"}, 2, "--user needs a NAME"},
      {{"--check", "--user=", dir}, 2, "--user needs a NAME"},
      {{"--check", "--user", "a", "--user", "b"}, 2, "--user given twice"},
  };
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RecordingRunner runner;
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(korva_main(c.arguments, runner, out, errors), c.exit_code);
    EXPECT_NE(errors.str().find("korva: " + c.message), std::string::npos)
        << errors.str();
    EXPECT_NE(errors.str().find("Try 'korva --help'"), std::string::npos);
    // A rejected line leaves standard output empty, so a script that reads korva's output never
    // takes an error for an answer.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(runner.menu_starts(), 0);
  }
  // Several rejected lines name dir/a after --init. Its absence at the end shows that the whole
  // line is checked before anything is made.
  EXPECT_FALSE(directory.exists("a"));
}

// A directory whose name sets the terminal's title (OSC 2): every message
// that names it shows the control bytes in caret notation, and none of them
// reaches the terminal.
TEST(KorvaMain, NamesWithControlBytesShowInCaretNotation) {
  test_support::TempDir parent;
  // Caret notation adds 0x40 to the control byte: 0x1b becomes 0x5b, shown as ^[, and 0x07 becomes
  // 0x47, shown as ^G. The other characters stay as they are, which gives kShown.
  const std::string kName = "m\x1b]2;TEXT\x07";
  const std::string kShown = "m^[]2;TEXT^G";
  const std::filesystem::path menu = parent.path() / kName;
  std::filesystem::create_directory(menu);
  for (const char letter : std::string_view("ABCDEFGHIJ")) {
    put_file(menu / std::string(1, letter), "Entry\r\nls\r\n");
  }
  // Each directory leads to a different message: this one has only A, so B is the first file
  // missing, and the next has no entry file at all. The name ending in x is never created, and
  // --init is given the plain file A, where no directory can be made.
  const std::filesystem::path broken = parent.path() / (kName + "b");
  std::filesystem::create_directory(broken);
  put_file(broken / "A", "Entry\r\nls\r\n");
  const std::filesystem::path empty = parent.path() / (kName + "e");
  std::filesystem::create_directory(empty);
  const std::string dir = parent.path().string();
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string shown;  // part of what korva writes
  };
  const Case kCases[] = {
      {{"--check", menu.string()},
       0,
       dir + "/" + kShown + ": the ten entry files read"},
      {{"--check", broken.string()}, 1, dir + "/" + kShown + "b/B is missing"},
      {{"--list", broken.string()},
       1,
       "the menu would not start: " + dir + "/" + kShown + "b/B is missing"},
      {{"--list", empty.string()},
       1,
       "korva: " + dir + "/" + kShown + "e holds no menu"},
      {{(parent.path() / (kName + "x")).string()},
       2,
       "no such directory: " + dir + "/" + kShown + "x"},
      {{"--init", (broken / "A").string()},
       1,
       "cannot make the directory " + dir + "/" + kShown + "b/A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RecordingRunner runner;
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(korva_main(c.arguments, runner, out, errors), c.exit_code);
    // Both streams are joined because --check reports a good menu on one and errors may go to the
    // other. What counts is that no raw control byte leaves korva on either.
    const std::string written = out.str() + errors.str();
    EXPECT_NE(written.find(c.shown), std::string::npos) << written;
    EXPECT_EQ(written.find_first_of("\x1b\x07"), std::string::npos) << written;
  }
}

TEST(KorvaMain, AnswersHelpAndVersionWithoutStartingTheMenu) {
  // In the second case -h comes before an unknown option and still gets the help with code 0, so
  // the answer is given without judging the rest of the line.
  const CommandLineCase kCases[] = {
      {{"--help"}, 0, "Usage: korva [--locked] [--pause] [DIRECTORY]"},
      {{"-h", "--bogus"}, 0, "Usage: korva [--locked] [--pause] [DIRECTORY]"},
      {{"--version"}, 0, "korva 1."},
      {{"-V"}, 0, "korva 1."},
  };
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RecordingRunner runner;
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(korva_main(c.arguments, runner, out, errors), c.exit_code);
    // rfind with position 0 can only match at the very start, so this asks whether the output
    // begins with the message. Anything in front of it would fail.
    EXPECT_EQ(out.str().rfind(c.message, 0), 0u) << out.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(runner.menu_starts(), 0);
  }
}

TEST(KorvaMain, StartsTheMenuInTheGivenDirectory) {
  test_support::TempDir directory;
  std::filesystem::create_directory(directory.path() / "-odd");
  const std::string dir = directory.path().string();
  // korva starts the menu only where an entry file is.
  put_file(directory.path() / "A", "Entry\r\nls\r\n");
  put_file(directory.path() / "-odd" / "A", "Entry\r\nls\r\n");
  const std::vector<std::vector<std::string>> kArgumentLists = {
      {dir}, {"--", dir + "/-odd"}, {"--locked", dir}};
  for (const auto& arguments : kArgumentLists) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    RecordingRunner runner;
    std::filesystem::path started_in;
    runner.menu = [&](const std::filesystem::path& where) {
      started_in = where;
      put_file(where / "0Z.BAT", kExitForm);
      return 0;
    };
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(korva_main(arguments, runner, out, errors), 0);
    // The directory is the last argument in each list, whatever comes before it. The menu is
    // expected to get the canonical path, so the argument is resolved in the same way before the
    // two are compared.
    EXPECT_EQ(started_in, std::filesystem::canonical(arguments.back()));
    // Checked in both directions: --locked has to reach the menu's settings, and the two lists
    // without it must leave the menu open to change.
    EXPECT_EQ(runner.menu_settings().is_locked,
              arguments.front() == "--locked");
  }
}

}  // namespace
}  // namespace korva::wrapper
