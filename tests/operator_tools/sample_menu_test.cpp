// The sample menu of --init, the entry-file bytes it writes, and the help
// text built into the program.
#include "operator_tools/sample_menu.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/help_text.h"
#include "operator_tools/settings.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"

namespace korva::operator_tools {
namespace {

namespace fs = std::filesystem;

const std::string kFill52(52, '\x1A');

TEST(HandOffContract, EntryFilePadsBothFieldsToThirtySixAndFillsTheBlock) {
  struct Case {
    std::string description;
    std::string command;
    std::string bytes;
  };
  const std::string blanks(36, ' ');
  const std::string exact(36, 'x');
  const Case kCases[] = {
      {"Date", "date",
       "Date" + blanks.substr(4) + "\r\ndate" + blanks.substr(4) + "\r\n" +
           kFill52},
      {"", "", blanks + "\r\n" + blanks + "\r\n" + kFill52},
      {exact, exact, exact + "\r\n" + exact + "\r\n" + kFill52},
      {exact + "tail", "y" + exact,
       exact + "\r\ny" + exact.substr(1) + "\r\n" + kFill52},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(hand_off::entry_file_bytes(c.description, c.command), c.bytes);
  }
}

TEST(SampleEntries, FitTheirFieldsAndLeaveRoomToAddMore) {
  // A text over 36 characters would be cut without a word; a CR, LF or 1Ah
  // inside one would break the entry file.
  int blank_entries = 0;
  ASSERT_EQ(sample_entries().size(), 10u);
  for (const SampleEntry& entry : sample_entries()) {
    SCOPED_TRACE(std::string(entry.description));
    for (const std::string_view text : {entry.description, entry.command}) {
      EXPECT_LE(text.size(), hand_off::kFieldWidth);
      EXPECT_EQ(text.find_first_of("\r\n\x1A"), std::string_view::npos);
    }
    EXPECT_EQ(entry.description.empty(), entry.command.empty());
    blank_entries += entry.command.empty() ? 1 : 0;
  }
  EXPECT_GT(blank_entries, 0);
  EXPECT_LT(blank_entries, 10);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

TEST(InitMenu, WritesTenEntryFilesAndTheHelpIntoANewDirectory) {
  test_support::TempDir parent;
  const fs::path directory = parent.path() / "new" / "menu";
  std::ostringstream out;
  const auto problem = init_menu(directory, out);
  ASSERT_FALSE(problem) << problem->message;
  const char letters[] = "ABCDEFGHIJ";
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(letters[i]);
    const SampleEntry& entry = sample_entries()[i];
    const std::string bytes =
        read_bytes(directory / std::string(1, letters[i]));
    EXPECT_EQ(bytes.size(), hand_off::kBlockSize);
    EXPECT_EQ(bytes,
              hand_off::entry_file_bytes(entry.description, entry.command));
  }
  EXPECT_EQ(read_bytes(directory / "KORVA.HLP"), help_text());
  EXPECT_EQ(read_bytes(directory / "korva.conf"), sample_settings());
  EXPECT_EQ(std::distance(fs::directory_iterator(directory),
                          fs::directory_iterator()),
            12);
}

TEST(InitMenu, CopiesTheInstalledHelpTextWhereThereIsOne) {
  test_support::TempDir install;
  install.write_file("KORVA.HLP", "Call the desk on 4711.\r\n");
  fs::create_directory(install.path() / "a-directory");
  struct Case {
    const char* name;
    std::vector<fs::path> installed_help;
    std::string help;
  };
  const Case kCases[] = {
      {"none given", {}, std::string(help_text())},
      {"none there", {install.path() / "missing"}, std::string(help_text())},
      {"the first that is there",
       {install.path() / "missing", install.path() / "a-directory",
        install.path() / "KORVA.HLP"},
       "Call the desk on 4711.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    std::ostringstream out;
    const auto problem = init_menu(directory.path(), out, {}, c.installed_help);
    ASSERT_FALSE(problem) << problem->message;
    EXPECT_EQ(directory.read_file("KORVA.HLP"), c.help);
  }
}

TEST(InitMenu, WritesNothingWhenTheInstalledHelpTextCannotBeRead) {
  // A regular file whose first byte no one can read, root included: reading
  // this process's memory at address 0 fails with EIO.
  const fs::path unreadable = "/proc/self/mem";
  test_support::TempDir directory;
  std::ostringstream out;
  const auto problem = init_menu(directory.path(), out, {}, {unreadable});
  ASSERT_TRUE(problem);
  EXPECT_EQ(
      problem->message.rfind("cannot read the help text /proc/self/mem", 0), 0u)
      << problem->message;
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST(InitMenu, TheSampleMenuPausesAfterEachCommandInsteadOfItsCommandsWaiting) {
  const auto parsed = parse_settings(sample_settings());
  ASSERT_TRUE(std::holds_alternative<Settings>(parsed));
  Settings pausing;
  pausing.pauses = true;
  EXPECT_EQ(std::get<Settings>(parsed), pausing);
  // A command that waits for Enter itself would end with read's status at
  // the end of the input, not its own.
  for (const SampleEntry& entry : sample_entries()) {
    SCOPED_TRACE(entry.command);
    EXPECT_EQ(entry.command.find("read "), std::string_view::npos);
  }
}

TEST(InitMenu, EndsWithAHintThatAShellTakesAsItStands) {
  struct Case {
    const char* name;
    const char* word;  // the name as the hint writes it
  };
  const Case kCases[] = {
      {"menu-1.d", "menu-1.d"},
      {"my menu", "'my menu'"},
      {"it's", "'it'\\''s'"},
      {"$HOME;x", "'$HOME;x'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir parent;
    const std::string name = (parent.path() / c.name).string();
    std::ostringstream out;
    const auto problem = init_menu(name, out);
    ASSERT_FALSE(problem) << problem->message;
    const std::string word = std::string(c.word);
    const std::string quoted_parent =
        word[0] == '\'' ? "'" + parent.path().string() + "/" + word.substr(1)
                        : parent.path().string() + "/" + word;
    EXPECT_EQ(out.str(), "korva: made a menu in " + name +
                             "; start it with: korva " + quoted_parent + "\n");
  }
}

// The hints name korva as it was started (argv[0]), so that they work where
// korva is not on PATH; a blank menu, which has no settings file, is told
// of the pause.
TEST(InitMenu, ItsHintNamesKorvaAsItWasStarted) {
  struct Case {
    const char* program_name;
    MenuForm form;
    const char* hint;  // what follows "DIRECTORY; "
  };
  const Case kCases[] = {
      {"build/korva", MenuForm::kSample, "start it with: build/korva menu"},
      {"../my build/korva", MenuForm::kSample,
       "start it with: '../my build/korva' menu"},
      {"", MenuForm::kSample, "start it with: korva menu"},
      {"./korva", MenuForm::kBlank,
       "fill them with: ./korva --set LETTER DESCRIPTION COMMAND menu; to "
       "keep each command's output on the screen until a key, put pause = "
       "yes in menu/korva.conf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program_name);
    test_support::TempDir parent;
    const fs::path here = fs::current_path();
    fs::current_path(parent.path());
    std::ostringstream out;
    const auto problem = init_menu("menu", out, {}, {}, c.form, c.program_name);
    fs::current_path(here);
    ASSERT_FALSE(problem) << problem->message;
    const std::string made = c.form == MenuForm::kBlank
                                 ? "made a menu of blank entries in menu; "
                                 : "made a menu in menu; ";
    EXPECT_EQ(out.str(), "korva: " + made + c.hint + "\n");
  }
}

TEST(InitMenu, RefusesWhenAnyOfItsFilesExistsAndWritesNone) {
  for (const char* name : {"A", "J", "KORVA.HLP", "korva.conf"}) {
    SCOPED_TRACE(name);
    test_support::TempDir directory;
    directory.write_file(name, "mine");
    std::ostringstream out;
    const auto problem = init_menu(directory.path(), out);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, directory.path().string() + " already holds " +
                                    name + "; nothing was written");
    EXPECT_EQ(directory.read_file(name), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()),
                            fs::directory_iterator()),
              1);
  }
}

// A blank menu writes no settings file, so one that the administrator
// wrote first is no reason to refuse, and is kept as it is.
TEST(InitMenu, ABlankMenuKeepsASettingsFileThatIsThereAlready) {
  test_support::TempDir directory;
  directory.write_file("korva.conf", "locked = yes\n");
  std::ostringstream out;
  const auto problem =
      init_menu(directory.path(), out, {}, {}, MenuForm::kBlank);
  EXPECT_FALSE(problem) << problem->message;
  EXPECT_EQ(directory.read_file("korva.conf"), "locked = yes\n");
  EXPECT_TRUE(fs::exists(directory.path() / "J"));
}

TEST(InitMenu, RefusesAFileWhereTheDirectoryShouldBe) {
  test_support::TempDir parent;
  parent.write_file("plain", "");
  std::ostringstream out;
  const auto problem = init_menu(parent.path() / "plain", out);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->message.find("cannot make the directory"),
            std::string::npos);
}

// Files may grow to `limit` bytes only (as on a full disk, writes beyond it
// fail), for the guard's lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = before_;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit before_{};
};

TEST(InitMenu, TakesBackWhatItWroteWhenAFileCannotBeWrittenWhole) {
  test_support::TempDir directory;
  std::ostringstream out;
  std::optional<Problem> problem;
  {
    // The entry files fit; the help text, written last, does not.
    ASSERT_GT(help_text().size(), 2 * hand_off::kBlockSize);
    const FileSizeLimit limit(2 * hand_off::kBlockSize);
    problem = init_menu(directory.path(), out);
  }
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->message.rfind("cannot write", 0), 0u) << problem->message;
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()),
                          fs::directory_iterator()),
            0);
  // Nothing is in the way of a second try.
  problem = init_menu(directory.path(), out);
  EXPECT_FALSE(problem) << problem->message;
}

// An entry file of 0 bytes that is swapped for something else between the
// check and the open: the open itself refuses it, and the file it would
// have led to keeps its bytes.
TEST(InitMenu, FillsAnEmptyEntryOnlyWhileItIsTheUsersOwnEmptyFile) {
  enum class Swap { kNone, kSymlink, kHardLink, kFifo, kOtherUser, kByte };
  struct Case {
    const char* name;
    Swap swap;
    bool is_empty_at_first;  // A is there, empty, at the check
    std::string message;     // part of the error; empty: the menu is made
  };
  const Case kCases[] = {
      {"left as it was", Swap::kNone, true, ""},
      {"a symbolic link to a secret", Swap::kSymlink, true, "symbolic link"},
      {"a symbolic link where nothing was", Swap::kSymlink, false,
       "symbolic link"},
      {"a hard link to a secret", Swap::kHardLink, true, "other names"},
      {"a FIFO", Swap::kFifo, true, "not a regular file"},
      {"another user's empty file", Swap::kOtherUser, true, "another user"},
      {"a byte written into it", Swap::kByte, true, "no longer empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.swap == Swap::kOtherUser && geteuid() != 0) {
      continue;  // only root can give a file away
    }
    test_support::TempDir outside;
    outside.write_file("secret", "root only");
    test_support::TempDir directory;
    const fs::path entry = directory.path() / "A";
    if (c.is_empty_at_first) {
      directory.write_file("A", "");
    }
    const auto swap = [&](const fs::path& path) {
      if (path != entry) {
        return;
      }
      fs::remove(entry);
      switch (c.swap) {
        case Swap::kNone:
          directory.write_file("A", "");
          break;
        case Swap::kSymlink:
          fs::create_symlink(outside.path() / "secret", entry);
          break;
        case Swap::kHardLink:
          fs::create_hard_link(outside.path() / "secret", entry);
          break;
        case Swap::kFifo:
          ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
          break;
        case Swap::kOtherUser:
          directory.write_file("A", "");
          ASSERT_EQ(chown(entry.c_str(), 12345, 12345), 0);
          break;
        case Swap::kByte:
          directory.write_file("A", "x");
          break;
      }
    };
    std::ostringstream out;
    const auto problem = init_menu(directory.path(), out, swap);
    EXPECT_EQ(outside.read_file("secret"), "root only");
    if (c.message.empty()) {
      EXPECT_FALSE(problem) << problem->message;
      EXPECT_EQ(directory.read_file("A").size(), hand_off::kBlockSize);
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(
        problem->message.rfind("cannot write " + entry.string() + ": ", 0), 0u)
        << problem->message;
    EXPECT_NE(problem->message.find(c.message), std::string::npos)
        << problem->message;
  }
}

TEST(HelpText, IsTheRepositoryFileAndFitsOneScreenWithThePause) {
  EXPECT_EQ(help_text(),
            read_bytes(fs::path(KORVA_SOURCE_DIR) / "data" / "KORVA.HLP"));
  // TYPE shows it after CLS, and PAUSE writes its line below it: 24 lines of
  // at most 79 characters leave the whole text on an 80 x 25 screen.
  std::istringstream lines{std::string(help_text())};
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 79u);
    for (const char c : line) {
      EXPECT_TRUE(c >= ' ' && c <= '~') << int(c);
    }
  }
  EXPECT_LE(count, 24);
  EXPECT_EQ(help_text().back(), '\n');
}

}  // namespace
}  // namespace korva::operator_tools
