// korva --set and --init --blank, as an administrator calls them: the exact
// bytes of the entry file, the refusals that leave it alone, the old file's
// owner and mode kept, and a reader that never sees half an entry.
#include "operator_tools/set_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/entry_text.h"
#include "operator_tools/sample_menu.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/wrapper.h"

namespace korva::operator_tools {
namespace {

using wrapper::korva_main;
using wrapper::RecordingRunner;

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::TempDir;

// Runs korva in-process through `korva_main` on temporary directories and compares exit codes,
// messages and file bytes with what is expected. `make_blank_menu` lays down a menu, `korva` runs
// one command and captures its two streams, and `entry_bytes` builds the expected file
// independently of the code under test. The tests go from single runs to replaced files, links and
// a concurrent reader, and end with directories that change owner, mode or name. Tests that give
// files to another user need root and skip themselves otherwise.
const std::string kBlanks(36, ' ');
const std::string kFill52(52, '\x1A');

// Works on bytes, so glyphs must already be in code page 437. Each text is filled up to 36: "df
// -h" gets 31 blanks, a text of 36 gets none, and a longer one makes `substr` throw. With two line
// ends and the fill, the result is 36 + 2 + 36 + 2 + 52 = 128 bytes.
std::string entry_bytes(const std::string& description,
                        const std::string& command) {
  return description + kBlanks.substr(description.size()) + "\r\n" + command +
         kBlanks.substr(command.size()) + "\r\n" + kFill52;
}

struct Result {
  int exit_code;
  std::string out;
  std::string errors;
};

// Every call gets its own runner and streams, so a Result holds the output of that one command and
// two runs in the same test never mix their messages.
Result korva(std::vector<std::string> arguments) {
  RecordingRunner runner;
  std::ostringstream out;
  std::ostringstream errors;
  const int exit_code = korva_main(arguments, runner, out, errors);
  return {exit_code, out.str(), errors.str()};
}

// Fills `dir` itself, not a subdirectory, so callers reach an entry as `dir.path() / "C"`. A
// failed ASSERT here marks the test as failed but returns only from this helper; the caller goes
// on.
void make_blank_menu(const TempDir& dir) {
  std::ostringstream ignored;
  ASSERT_FALSE(init_menu(dir.path(), ignored, {}, {}, MenuForm::kBlank));
}

TEST(InitBlank, WritesTenBlankEntriesAsTheMenuStoresThemAndTheHelpText) {
  TempDir dir;
  // Nothing creates "menu" beforehand, so --init has to make the directory as well as the files in
  // it.
  const Result result = korva({"--init", "--blank", dir.path() / "menu"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_NE(result.out.find("korva --set LETTER DESCRIPTION COMMAND"),
            std::string::npos)
      << result.out;
  // Two empty texts still give a full block of 128 bytes: 72 blanks, two line ends and the fill. A
  // blank entry is therefore not an empty file.
  for (const char letter : hand_off::kEntryLetters) {
    EXPECT_EQ(dir.read_file("menu/"s + letter), entry_bytes("", "")) << letter;
  }
  EXPECT_TRUE(dir.exists("menu/KORVA.HLP"));
  // The order of the options does not matter, and an existing menu is kept.
  const Result again = korva({"--blank", "--init", dir.path() / "menu"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.errors.find("nothing was written"), std::string::npos);
}

TEST(SetEntry, StoresTheTextsInCodePage437OrRefusesAndLeavesTheFileAlone) {
  // An empty `bytes` can mark a refusal because a stored entry is 128 bytes long even when both of
  // its texts are empty.
  struct Case {
    std::string description;
    std::string command;
    std::string bytes;    // the entry file after --set; empty: refused
    std::string message;  // part of the refusal
  };
  // Differs from a blank entry and from each expected result, so a refusal that wrote or blanked
  // the file would show.
  const std::string old_bytes = entry_bytes("Old", "old");
  const std::string exact36(36, 'x');
  // The literal "\x81" "ber" is split because b and e are hex digits and would be read into the
  // escape. Lengths and positions count characters: 34 e's and three é's make 37 characters in 40
  // bytes, and in "10 €" the euro sign is character 4.
  const Case kCases[] = {
      // ASCII, and the fields padded with blanks to 36
      {"Free space", "df -h", entry_bytes("Free space", "df -h"), ""},
      // UTF-8 with code page 437 glyphs: é 82h, ü 81h, ► is not offered
      {"Café über", "echo ±½",
       entry_bytes("Caf\x82 \x81"
                   "ber",
                   "echo \xF1\xAB"),
       ""},
      // 36 characters count as characters, not as bytes of UTF-8
      {std::string(35, 'a') + "é", exact36,
       entry_bytes(std::string(35, 'a') + "\x82", exact36), ""},
      {exact36 + "y", "x", "",
       "the description of entry C holds 37 characters"},
      {"x", std::string(34, 'e') + "éé" + "é", "",
       "the command of entry C holds 37 characters"},
      // empty texts blank the entry
      {"", "", entry_bytes("", ""), ""},
      // control bytes
      {"a\tb", "x", "",
       "the description of entry C holds the control byte 09h (TAB) at "
       "character 2"},
      {"x", "printf '\x1b[2J'", "",
       "the command of entry C holds the control byte 1Bh (ESC) at character "
       "9"},
      {"x", "a\rb", "", "control byte 0Dh (CR) at character 2"},
      {"x", "a\x1A", "", "control byte 1Ah (Ctrl-Z) at character 2"},
      {"\x7F", "x", "", "control byte 7Fh (DEL) at character 1"},
      {"x\u0085", "x", "", "the control character U+0085 at character 2"},
      // characters without a glyph, or with one only for a control byte
      {"10 €", "x", "",
       "holds \"€\" (U+20AC) at character 4, which code page 437 has no glyph "
       "for"},
      {"x", "echo 😀", "", "holds \"😀\" (U+1F600) at character 6"},
      {"☺", "x", "", "which code page 437 shows only for a control byte"},
      // bytes that are no UTF-8 (code page 437 given as it is)
      {"Caf\x82", "x", "", "is not UTF-8: byte 82h at character 4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description + " | " + c.command);
    TempDir dir;
    make_blank_menu(dir);
    // Puts known text in place of the blank entry; without it, the row with two empty texts would
    // pass even if --set did nothing.
    dir.write_file("C", old_bytes);
    // The letter is given in lower case on purpose: the file that changes is still "C", and the
    // refusals speak of entry C.
    const Result result =
        korva({"--set", "c", c.description, c.command, dir.path()});
    if (c.bytes.empty()) {
      EXPECT_EQ(result.exit_code, 1);
      // `rfind` from position 0 can match only at the start, so this checks that the message
      // begins with the prefix, not just that it contains it.
      EXPECT_EQ(result.errors.rfind("korva: the ", 0), 0u) << result.errors;
      EXPECT_NE(result.errors.find(c.message), std::string::npos)
          << result.errors;
      EXPECT_NE(result.errors.find("nothing was written"), std::string::npos);
      EXPECT_EQ(dir.read_file("C"), old_bytes);
    } else {
      EXPECT_EQ(result.exit_code, 0) << result.errors;
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(dir.read_file("C"), c.bytes);
    }
    // No new file is left behind, whatever the outcome.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()),
                            fs::directory_iterator()),
              11);
  }
}

TEST(SetEntry, ReplacesTheWholeFileUnderTheNameTheMenuReads) {
  TempDir dir;
  make_blank_menu(dir);
  // A lower-case name stands for its letter where no capital one is; an old
  // tail behind the block goes with the old file.
  fs::remove(dir.path() / "D");
  // The 300 extra bytes follow the 128-byte block. Overwriting just the block in place would leave
  // them, and the comparison of the whole file below would fail.
  dir.write_file("d", entry_bytes("Old", "old") + std::string(300, 'T'));
  const Result result = korva({"--set", "D", "New", "new", dir.path()});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // Creating "D" beside "d" would leave two files for one letter, so the name already in the
  // directory has to be the one reused.
  EXPECT_FALSE(dir.exists("D"));
  EXPECT_EQ(dir.read_file("d"), entry_bytes("New", "new"));
}

TEST(SetEntry, KeepsTheOwnerAndModeOfTheOldFile) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file another owner needs root";
  }
  TempDir dir;
  make_blank_menu(dir);
  const fs::path file = dir.path() / "E";
  // Root runs the test, so a file newly made by --set would belong to root. User and group 65534
  // show that the old ownership is carried over.
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  // 0604 lets others read but not the group, an unusual mode that a newly created file would
  // hardly get by default.
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_EQ(korva({"--set", "E", "Date", "date", dir.path()}).exit_code, 0);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number. An equal number would mean the file was rewritten in place.
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed in place
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  // The mask drops the file type bits of `st_mode` and keeps the permissions together with the
  // set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(dir.read_file("E"), entry_bytes("Date", "date"));
}

TEST(SetEntry, RefusesWhatItCannotReplaceSafely) {
  TempDir dir;
  make_blank_menu(dir);
  // The link leads to a regular file with known content, so a write that followed the link would
  // show up in "target".
  dir.write_file("target", "keep");
  fs::remove(dir.path() / "F");
  fs::create_symlink(dir.path() / "target", dir.path() / "F");
  const Result link = korva({"--set", "F", "a", "b", dir.path()});
  EXPECT_EQ(link.exit_code, 1);
  EXPECT_NE(link.errors.find("is not a regular file"), std::string::npos)
      << link.errors;
  EXPECT_EQ(dir.read_file("target"), "keep");
  // A rename over the name would leave "target" intact but destroy the link, so the link has to be
  // checked separately.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "F"));

  // A directory without a menu is refused rather than given a lone entry, and the message points
  // to the command that creates one.
  TempDir empty;
  const Result no_menu = korva({"--set", "A", "a", "b", empty.path()});
  EXPECT_EQ(no_menu.exit_code, 1);
  EXPECT_NE(no_menu.errors.find("holds no menu"), std::string::npos)
      << no_menu.errors;
  EXPECT_NE(no_menu.errors.find("--init --blank"), std::string::npos);
  EXPECT_FALSE(empty.exists("A"));
}

TEST(SetEntry, AReaderMeetsTheOldEntryOrTheNewOneNeverAMix) {
  TempDir dir;
  make_blank_menu(dir);
  const std::string first = entry_bytes("First", "echo one");
  const std::string second =
      entry_bytes("Second entry", "echo two; echo three");
  // G must hold one of the two known texts before the reader starts; otherwise its first reads of
  // the blank entry would count as mixed.
  dir.write_file("G", first);
  // The three variables are shared by both threads and therefore atomic. The main thread sets
  // `is_done`; the reader does the counting.
  std::atomic<bool> is_done = false;
  std::atomic<int> reads = 0;
  std::atomic<int> mixed = 0;
  std::thread reader([&] {
    while (!is_done) {
      const std::string seen = dir.read_file("G");
      // Both entries are 128 bytes long, so an empty or short read matches neither and counts as
      // mixed, just like a blend of the two texts.
      if (seen != first && seen != second) {
        ++mixed;
      }
      ++reads;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Even rounds write the second entry and odd ones the first. G starts with the first, so each
    // of the 300 calls really changes the content.
    const bool is_even = i % 2 == 0;
    // Calls `set_entry` directly, without the command line around it, so that the replacements
    // follow each other closely while the reader runs.
    const auto problem =
        set_entry(dir.path(), 'G', is_even ? "Second entry" : "First",
                  is_even ? "echo two; echo three" : "echo one");
    ASSERT_FALSE(problem) << problem->message;
  }
  is_done = true;
  reader.join();
  // Without a single read, `mixed` would be 0 and prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed, 0);
}

// Files whose names --set uses for its new file, left in `directory`.
int temporaries_in(const fs::path& directory) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    // The comparison is true only where the name starts with the prefix, and adds 1 as an int;
    // other names add 0.
    count += entry.path().filename().string().rfind(".korva-new-", 0) == 0;
  }
  return count;
}

// Root writes a menu's files only where no other user could re-point the
// way to them, and says which directory stands in the way.
TEST(RootWrites, RefusesAWayAnotherUserCouldRePointAndNamesTheDirectory) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "the rule is root's, and giving directories away too";
  }
  constexpr uid_t kNobody = 65534;
  // Each row describes two directories, PARENT and PARENT/menu, by mode and owner. At most one of
  // them breaks the rule, so the message has to name the right one.
  struct Case {
    const char* what;
    mode_t parent_mode;
    uid_t parent_owner;
    mode_t menu_mode;
    uid_t menu_owner;
    std::string message;  // with PARENT or MENU for the path; empty: written
  };
  // The temporary paths are not known until a row runs, hence the placeholders. In the sticky rows
  // 01777 lets everyone create files, but only a file's owner, the directory's owner or root may
  // rename or remove them. So the menu's owner decides: user nobody is refused, root is not.
  const Case kCases[] = {
      {"the parent another user's", 0755, kNobody, 0755, 0,
       "PARENT belongs to user nobody on the way to MENU"},
      {"the parent writable by its group", 02775, 0, 0755, 0,
       "group root may write PARENT on the way to MENU"},
      {"the menu directory writable by all", 0755, 0, 0777, 0,
       "every user may write MENU;"},
      {"the menu directory another user's", 0755, 0, 0755, kNobody,
       "MENU belongs to user nobody;"},
      {"a sticky parent, the menu directory another's", 01777, 0, 0755, kNobody,
       "user nobody owns what the way takes in the sticky PARENT"},
      {"a sticky parent of root's, the menu directory root's", 01777, 0, 0755,
       0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path parent = dir.path() / "parent";
    const fs::path menu = parent / "menu";
    fs::create_directories(menu);
    std::ostringstream ignored;
    // The menu is made while both directories still have their original owners and modes. After
    // the changes below, --init would itself be refused in most rows.
    ASSERT_FALSE(init_menu(menu, ignored, {}, {}, MenuForm::kBlank));
    const std::string old_entry = dir.read_file("parent/menu/C");
    ASSERT_EQ(chown(parent.c_str(), c.parent_owner, 0), 0);
    ASSERT_EQ(chmod(parent.c_str(), c.parent_mode), 0);
    ASSERT_EQ(chown(menu.c_str(), c.menu_owner, 0), 0);
    ASSERT_EQ(chmod(menu.c_str(), c.menu_mode), 0);

    const Result set = korva({"--set", "C", "New", "new", menu});
    // Checked only in the row that may be written. In the others the fault may lie in MENU, which
    // is not on the way to PARENT/new, so this run may succeed.
    const Result init = korva({"--init", parent / "new"});
    // Holds for both outcomes: after a success the new file has taken the entry's name, and after
    // a refusal none may remain.
    EXPECT_EQ(temporaries_in(menu), 0);
    if (c.message.empty()) {
      EXPECT_EQ(set.exit_code, 0) << set.errors;
      EXPECT_EQ(dir.read_file("parent/menu/C"), entry_bytes("New", "new"));
      EXPECT_EQ(init.exit_code, 0) << init.errors;
      continue;
    }
    std::string message = c.message;
    for (const auto& [word, path] :
         {std::pair{"PARENT", parent}, std::pair{"MENU", menu}}) {
      // Each search starts again at the beginning of the message, so the loop ends only as long as
      // the path put in does not itself contain the word in capitals.
      for (std::size_t at = message.find(word); at != std::string::npos;
           at = message.find(word)) {
        message.replace(at, std::string(word).size(), path.string());
      }
    }
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_NE(set.errors.find("korva: root writes only where no other user "
                              "could re-point the way: " +
                              message),
              std::string::npos)
        << set.errors;
    EXPECT_NE(set.errors.find("nothing was written"), std::string::npos);
    EXPECT_EQ(dir.read_file("parent/menu/C"), old_entry);
    // --init makes nothing, not even the directory, where it would refuse.
    const Result init_there = korva({"--init", menu / "new"});
    EXPECT_EQ(init_there.exit_code, 1);
    EXPECT_NE(init_there.errors.find("could re-point the way"),
              std::string::npos)
        << init_there.errors;
    EXPECT_FALSE(fs::exists(menu / "new"));
  }
}

TEST(RootWrites, TakesTheDirectoryItselfNeverALinkToIt) {
  TempDir dir;
  make_blank_menu(dir);
  // The link sits in a directory of its own, so the menu it leads to is complete and valid and the
  // link is the only ground for refusal.
  TempDir links;
  fs::create_directory_symlink(dir.path(), links.path() / "menu");
  const Result set = korva({"--set", "A", "New", "new", links.path() / "menu"});
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_NE(
      set.errors.find((links.path() / "menu").string() + " is a symbolic link"),
      std::string::npos)
      << set.errors;
  EXPECT_EQ(dir.read_file("A"), entry_bytes("", ""));
  const Result init = korva({"--init", links.path() / "menu"});
  EXPECT_EQ(init.exit_code, 1);
  // The menu behind the link already exists, which alone would make --init exit with 1. The text
  // shows that the link was the reason.
  EXPECT_NE(init.errors.find("is a symbolic link"), std::string::npos)
      << init.errors;
}

// The path is exchanged for a link to another directory while --init writes:
// every file goes on into the directory it opened, none through the link.
TEST(InitMenu, WritesEveryFileIntoTheDirectoryItOpenedWhateverThePathBecomes) {
  TempDir dir;
  TempDir elsewhere;
  const fs::path menu = dir.path() / "menu";
  fs::create_directory(menu);
  // `init_menu` calls this with the paths of its files. Acting on "C" alone makes the exchange
  // happen once, partway through the writing.
  const auto exchange = [&](const fs::path& path) {
    if (path.filename() == "C") {
      // The rename has to come first: a link cannot be created while the directory still holds the
      // name.
      fs::rename(menu, dir.path() / "moved");
      fs::create_directory_symlink(elsewhere.path(), menu);
    }
  };
  std::ostringstream out;
  const auto problem = init_menu(menu, out, exchange);
  ASSERT_FALSE(problem) << problem->message;
  // A file opened by its full path after the exchange would have landed here. The checks below
  // find entries handled before and after "C" together in the moved directory.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  for (const char letter : hand_off::kEntryLetters) {
    EXPECT_TRUE(dir.exists("moved/"s + letter)) << letter;
  }
  EXPECT_TRUE(dir.exists("moved/KORVA.HLP"));
}

}  // namespace
}  // namespace korva::operator_tools
