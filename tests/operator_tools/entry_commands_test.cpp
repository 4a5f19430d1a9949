// korva's commands on the entry files, as a user or a script calls them:
// --list and --check, a directory without a menu for every command, and
// --init over empty entry files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/sample_menu.h"
#include "operator_tools/user_access.h"
#include "support/korva_call.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/program_runner.h"
#include "wrapper/wrapper.h"

namespace korva::operator_tools {
namespace {

using wrapper::RecordingRunner;

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::TempDir;

using Result = test_support::KorvaOutcome;
using test_support::korva;

// Tests then replace or remove single letters, so whatever a command reports can be traced to the
// entry they touched.
void make_menu(const TempDir& dir) { test_support::make_sample_menu(dir); }

// A directory iterator gives names in no fixed order; sorting lets two snapshots be compared with
// ==. Contents are not looked at.
std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(List, ShowsTheTenEntriesAsTheTableDoes) {
  TempDir dir;
  make_menu(dir);
  // The é is two bytes in UTF-8, C3h and A9h, and takes two columns: Caf and the two glyphs make
  // 5, so 31 blanks fill the field to 36.
  dir.write_file("B", "Caf\xC3\xA9\r\necho \x1B]2;title\x07\r\n");
  const Result result = korva({"--list", dir.path().string()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "");
  std::vector<std::string> lines;
  std::istringstream rows(result.out);
  for (std::string line; std::getline(rows, line);) {
    lines.push_back(line);
  }
  // ASSERT, since the rows are indexed up to 9 below. The count also shows that --list prints no
  // heading.
  ASSERT_EQ(lines.size(), 10u);
  // The description has 32 characters, so 4 blanks pad it to 36 and one more precedes the bar.
  EXPECT_EQ(lines[0], "A   List the files in this directory     | ls -la");
  // Each byte as its glyph: UTF-8 shows as the screen shows it, and no
  // control byte of a file reaches the terminal.
  EXPECT_EQ(lines[1], "B   Caf\u251C\u2310" + std::string(31, ' ') +
                          " | echo \u2190]2;title\u2022");
  // The sample menu leaves J blank: its description is still padded to 36, but the row stops at
  // the bar with no blank after it.
  EXPECT_EQ(lines[9], "J   " + std::string(36, ' ') + " |");
}

TEST(List, EachRowEndsWhereItsTextEnds) {
  struct Case {
    const char* name;
    std::string bytes;  // entry file C
    std::string row;    // line C of --list
  };
  const std::string blanks36(36, ' ');
  // Blanks are cut only at the end of the command, never inside it, and a command of 38 characters
  // is cut to 36. The last case is a full 128-byte entry file: two fields of 36 with their CR LF
  // make 76, and 52 bytes of 1Ah fill the rest.
  const Case kCases[] = {
      {"description and command", "Memory\r\nfree -h\r\n",
       "C   Memory" + std::string(30, ' ') + " | free -h"},
      {"no command", "Memory\r\n\r\n",
       "C   Memory" + std::string(30, ' ') + " |"},
      {"a command of blanks", "Memory\r\n      \r\n",
       "C   Memory" + std::string(30, ' ') + " |"},
      {"nothing at all", "\r\n\r\n", "C   " + blanks36 + " |"},
      {"no description", "\r\nls\r\n", "C   " + blanks36 + " | ls"},
      {"blanks after the command", "Memory\r\nfree    \r\n",
       "C   Memory" + std::string(30, ' ') + " | free"},
      {"blanks inside the command", "M\r\nls   -l\r\n",
       "C   M" + std::string(35, ' ') + " | ls   -l"},
      {"a command over 36 characters",
       "M\r\n" + std::string(36, 'x') + "yz\r\n",
       "C   M" + std::string(35, ' ') + " | " + std::string(36, 'x')},
      {"the menu's own form, padded and 1Ah to the end",
       "Memory" + std::string(30, ' ') + "\r\n" + blanks36 + "\r\n" +
           std::string(52, '\x1A'),
       "C   Memory" + std::string(30, ' ') + " |"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_menu(dir);
    dir.write_file("C", c.bytes);
    const Result result = korva({"--list", dir.path().string()});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    std::istringstream rows(result.out);
    std::string row;
    // Each pass overwrites row, so after reading A, B and C it holds the line of C.
    for (int skipped = 0; skipped < 3; ++skipped) {
      std::getline(rows, row);
    }
    EXPECT_EQ(row, c.row);
  }
}

// The texts in UTF-8, each byte as the screen shows it (a NUL byte as a
// blank); with --cp437 the bytes of the file.
TEST(List, NullFormGivesTheFieldsWithoutTrailingBlanks) {
  TempDir dir;
  make_menu(dir);
  // The s suffix keeps the NUL inside the text; a plain literal turned into a string would end at
  // "rm -i x".
  dir.write_file("C", "Tab\there  \r\nrm -i x\0y \x82  \r\n"s);
  const Result result = korva({"--list", "--null", dir.path().string()});
  EXPECT_EQ(result.exit_code, 0);
  const std::string& out = result.out;
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the text. Each field, the letter included, ends in one NUL.
  EXPECT_EQ(out.rfind("A\0List the files in this directory\0ls -la\0B"s, 0),
            0u);
  // TAB (09h) shows as its glyph and 82h as é, the NUL has become a blank, and the two blanks at
  // the end of each field are gone.
  EXPECT_NE(out.find("C\0Tab\u25CBhere\0rm -i x y \u00e9\0D\0"s),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 8), "I\0\0\0J\0\0\0"s);
  const Result raw =
      korva({"--list", "--null", "--cp437", dir.path().string()});
  EXPECT_EQ(raw.exit_code, 0);
  // TAB and 82h come out as they are in the file, but the NUL is a blank here too: left alone it
  // would end the field early and shift all that follow.
  EXPECT_NE(raw.out.find("C\0Tab\there\0rm -i x y \x82\0D\0"s),
            std::string::npos);
}

// What a script reads with --list --null goes back with --set, and the entry
// file comes out byte for byte as it was.
TEST(List, NullFormRoundTripsEveryTextThatSetTakes) {
  struct Case {
    std::string description;
    std::string command;
  };
  // The texts use characters that code page 437 has, at most 36 to a field. The no-break space
  // must survive at the end of a field, where a plain blank is cut; blanks at the front must stay.
  const Case kCases[] = {
      {"Caf\u00e9 au lait", "echo 'Cr\u00e8me br\u00fbl\u00e9e'"},
      {"\u00dcbersicht: Gr\u00f6\u00dfe", "ls -l | grep \u00e4"},
      {"\u00a35 \u00bd \u00bc \u00a5 \u20a7 \u0192", ""},
      {"\u2554\u2550\u2557 \u2502\u2591\u2592\u2593\u2588 \u255a\u2550\u255d",
       "printf '\u2500%.0s' 1 2 3"},
      {"\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4 "
       "\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7"
       "\u221a\u207f\u00b2\u25a0",
       "x"},
      {"\u00ff \u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00a1\u00ab\u00bb",
       "true"},
      {"  two blanks first, one blank after ", "  ls  "},
      {std::string(36, 'x'), std::string(36, 'y')},
      {"ends in a no-break space\u00a0", "date"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    TempDir dir;
    make_menu(dir);
    const std::string where = dir.path().string();
    ASSERT_EQ(korva({"--set", "C", c.description, c.command, where}).exit_code,
              0);
    const Result listed = korva({"--list", "--null", where});
    ASSERT_EQ(listed.exit_code, 0) << listed.errors;
    // The fields of C: the third letter's three NUL-ended fields.
    std::vector<std::string> fields;
    std::istringstream stream(listed.out);
    // The output ends in a NUL, so getline finds no extra empty field after the last one.
    for (std::string field; std::getline(stream, field, '\0');) {
      fields.push_back(field);
    }
    // Ten entries of three fields make 30, and C, the third, starts at index 2 * 3 = 6.
    ASSERT_EQ(fields.size(), 30u);
    EXPECT_EQ(fields[6], "C");
    const auto unpadded = [](std::string text) {
      // For "  ls  " the last non-blank is at 3, so the text is erased from 4 on. If there is
      // none, npos + 1 wraps round to 0 and the whole text goes, which is right for an empty
      // field.
      return text.erase(text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(fields[7], unpadded(c.description));
    EXPECT_EQ(fields[8], unpadded(c.command));
    // The listed fields, without their trailing blanks, go into D. The files must still be equal,
    // so the cut blanks have to come back as padding.
    const Result set_again = korva({"--set", "D", fields[7], fields[8], where});
    ASSERT_EQ(set_again.exit_code, 0) << set_again.errors;
    EXPECT_EQ(dir.read_file("D"), dir.read_file("C"));
  }
}

TEST(List, ABrokenEntryListsNothing) {
  TempDir dir;
  make_menu(dir);
  // One line without any CR, so D would stop the menu while A to C before it are sound.
  dir.write_file("D", "Date\n");
  const Result result = korva({"--list", dir.path().string()});
  EXPECT_EQ(result.exit_code, 1);
  // The rows of the sound entries are held back too: a script gets the full list or nothing, and
  // the exit code tells which.
  EXPECT_EQ(result.out, "");
  const std::string path = (dir.path() / "D").string();
  EXPECT_EQ(result.errors,
            "korva: the menu would not start: " + path +
                ": line 1 ends with LF alone: the menu would stop; end its "
                "lines with CR LF, for instance with sed -i 's/\\r*$/\\r/' " +
                path +
                "\n"
                "korva: korva --check " +
                dir.path().string() + " tells more\n");
}

TEST(Check, NamesEachFaultWithTheFileAndWhatToDo) {
  struct Case {
    const char* name;
    std::string bytes;  // entry file C; "-" for none
    int exit_code;
    std::string finding;  // after "DIR/C"; {file} stands for DIR/C
  };
  // One character more than the 250 that the message names as the limit.
  const std::string k251(251, 'x');
  // Exit code 1 goes with faults that would stop the menu, 0 with warnings. LF alone is either:
  // with no CR after it the menu would stop, with a CR later on the line merely runs on. Control
  // bytes are grouped by value in order of first appearance: after the five characters of "echo "
  // ESC is character 6, and 07h is listed at 11 and 15 before 09h at 12.
  const Case kCases[] = {
      {"missing", "-", 1,
       " is missing: the menu would create it empty and stop"},
      {"empty", "", 1,
       " is empty: the menu would stop; give it two lines, the description "
       "and the command, each ended by CR LF"},
      {"1Ah first", "\x1A\r\n", 1,
       " holds nothing before its end-of-file mark (1Ah): the menu would "
       "stop; give it two lines, the description and the command, each "
       "ended by CR LF"},
      {"one line", "Memory\r\n", 1,
       " holds only one line: the menu would stop; add the command as a "
       "second line, ended by CR LF"},
      {"LF alone", "Memory\nfree\n", 1,
       ": line 1 ends with LF alone: the menu would stop; end its lines "
       "with CR LF, for instance with sed -i 's/\\r*$/\\r/' {file}"},
      {"no CR at the end", "Memory\r\nfree", 1,
       ": line 2 has no CR LF before the end of the file: the menu would "
       "stop; end the line with CR LF"},
      {"1Ah inside a line", "Memory\r\nfree\x1A\r\n", 1,
       ": line 2 has no CR LF before its end-of-file mark (1Ah): the menu "
       "would stop; end the line with CR LF"},
      {"too long", "Memory\r\n" + k251 + "\r\n", 1,
       ": line 2 holds more than 250 characters: the menu would stop; "
       "shorten it (the menu shows 36)"},
      {"UTF-8", "Caf\xC3\xA9\r\nfree\r\n", 0,
       ": warning: line 1 holds UTF-8 text beyond ASCII; the menu shows each "
       "byte as its code page 437 glyph: \"Caf\u251C\u2310\""},
      {"a long command",
       "Memory\r\nfree -h --si --total --wide --lohi -s 1\r\n", 0,
       ": warning: line 2 holds 39 characters; the menu shows and runs the "
       "first 36"},
      // Written by hand, or by an older build's F3 (which kept é as 02h).
      {"BS in a description", "\b\b\b\bXYZW\r\nfree\r\n", 0,
       ": warning: line 1, the description, holds the control bytes 08h (BS) "
       "at characters 1, 2, 3, 4; the menu shows each as its code page 437 "
       "glyph: \"\u25D8\u25D8\u25D8\u25D8XYZW\""},
      {"an older build's e with acute", "Caf\x02\r\nfree\r\n", 0,
       ": warning: line 1, the description, holds the control byte 02h "
       "(Ctrl-B) at character 4; the menu shows it as its code page 437 "
       "glyph: \"Caf\u263B\""},
      {"several in a command", "Title\r\necho \x1B]2;x\x07\tA\x7F\x07\0\r\n"s,
       0,
       ": warning: line 2, the command, holds the control bytes 1Bh (ESC) at "
       "character 6, 07h (Ctrl-G) at characters 11, 15, 09h (TAB) at "
       "character 12, 7Fh (DEL) at character 14 and 00h (NUL) at character "
       "16; the menu shows each as its code page 437 glyph: \"echo "
       "\u2190]2;x\u2022\u25CBA\u2302\u2022 \""},
      {"LF alone before a CR", "Mem\nory\r\nfree\r\n", 0,
       ": warning: line 1 ends with LF alone; the menu needs CR LF, and reads "
       "the next line as part of this one"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_menu(dir);
    // The sample's C has to go first, or the "missing" case would find a sound file.
    fs::remove(dir.path() / "C");
    // "-" marks the missing file because an empty string is a case of its own, a file of 0 bytes.
    if (c.bytes != "-") {
      dir.write_file("C", c.bytes);
    }
    const Result result = korva({"--check", dir.path().string()});
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string file = (dir.path() / "C").string();
    std::string finding = c.finding;
    // The table is built before the temporary directory exists, so the path is filled in here.
    // Only the first {file} is replaced; a finding with two would keep the second.
    if (const auto at = finding.find("{file}"); at != std::string::npos) {
      finding.replace(at, std::string_view("{file}").size(), file);
    }
    // The whole output is compared, so the other nine entries must draw no finding and the line
    // that all is well must not follow a warning.
    EXPECT_EQ(result.out, file + finding + "\n");
    // Findings are the result of --check and go to standard output, even when the exit code is 1.
    EXPECT_EQ(result.errors, "");
  }
}

TEST(Check, ADirectoryUnderTheNameIsNoEntryFile) {
  TempDir dir;
  make_menu(dir);
  fs::remove(dir.path() / "J");
  // The lower-case name is found as entry J all the same, and the finding spells it as it is on
  // disk.
  fs::create_directory(dir.path() / "j");
  const Result result = korva({"--check", dir.path().string()});
  EXPECT_EQ(result.exit_code, 1);
  // First the fault; the directory also locks the menu, whose warnings follow.
  EXPECT_EQ(result.out.rfind((dir.path() / "j").string() +
                                 " is not a regular file (a directory, a "
                                 "device or a link out of the directory): the "
                                 "menu would stop; put an entry file there\n",
                             0),
            0u)
      << result.out;
}

TEST(Check, ReportsEveryFileAndSaysWhenAllIsWell) {
  TempDir dir;
  make_menu(dir);
  // Code page 437 bytes (82h is e with acute) are what the screen shows as
  // meant: no warning.
  dir.write_file("C", "Caf\x82\r\nfree\r\n");
  const Result good = korva({"--check", dir.path().string()});
  EXPECT_EQ(good.exit_code, 0);
  // The closing line covers both halves of --check, the files and the user's access, and names the
  // user who runs the test.
  EXPECT_EQ(good.out,
            dir.path().string() +
                ": the ten entry files read as the menu needs them, and " +
                this_user().name + " meets the menu as it should\n");
  // The first and the last entry are broken together, so finding both shows that the check does
  // not stop at its first fault.
  dir.write_file("A", "");
  dir.write_file("J", "Last\nls\n");
  const Result bad = korva({"--check", dir.path().string()});
  EXPECT_EQ(bad.exit_code, 1);
  // Position 0: the finding for A opens the output, with nothing before it.
  EXPECT_EQ(bad.out.find((dir.path() / "A").string() + " is empty"), 0u);
  EXPECT_NE(bad.out.find((dir.path() / "J").string() + ": line 1 ends"),
            std::string::npos);
}

TEST(NoMenu, ADirectoryWithoutEntryFilesStartsNothingAndMakesNothing) {
  // The second round has a file A and a file c, both of 0 bytes. Empty entry files count as no
  // menu, so the same message is expected in both rounds.
  for (const bool has_empty_files : {false, true}) {
    SCOPED_TRACE(has_empty_files);
    TempDir dir;
    if (has_empty_files) {
      dir.write_file("A", "");
      dir.write_file("c", "");
    }
    // Taken before any command runs, and compared after each one, so a command that creates an
    // entry file is caught at once.
    const std::vector<std::string> before = names_in(dir);
    // The bare directory is the call that would start the menu; the others are commands on its
    // entries. All four must end in the same message.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{dir.path().string()},
          {"--list", dir.path().string()},
          {"--check", dir.path().string()},
          {"--run", "A", dir.path().string()}}) {
      SCOPED_TRACE(arguments[0]);
      RecordingRunner runner;
      const Result result = korva(arguments, runner);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.errors,
                "korva: " + dir.path().string() +
                    " holds no menu (no entry file A to J); make one with: "
                    "korva --init " +
                    dir.path().string() + "\n");
      // The refusal has to come before the runner is asked to start the menu, not after the menu
      // has failed.
      EXPECT_EQ(runner.menu_starts(), 0);
      EXPECT_EQ(names_in(dir), before);
    }
  }
}

TEST(Init, FillsEmptyEntryFilesAndKeepsEveryByte) {
  TempDir dir;
  dir.write_file("A", "");
  dir.write_file("B", "");
  std::ostringstream out;
  const auto problem = init_menu(dir.path(), out);
  // The message is read only if the expectation fails, that is, when there is a problem; on
  // success the empty optional is not touched.
  EXPECT_FALSE(problem) << problem->message;
  EXPECT_EQ(dir.read_file("A").size(), 128u);
  // The check reads all ten entries, so this also covers B and the eight files that were not there
  // before.
  EXPECT_EQ(korva({"--check", dir.path().string()}).exit_code, 0);

  TempDir kept;
  kept.write_file("A", "");
  // One byte is enough to make B the user's own file, which must not be overwritten.
  kept.write_file("B", "x");
  EXPECT_TRUE(init_menu(kept.path(), out));
  // A is empty and could have been filled, but stays as it was: B is found before anything is
  // written, so a refusal leaves no half-made menu.
  EXPECT_EQ(kept.read_file("A"), "");
  EXPECT_EQ(kept.read_file("B"), "x");
  EXPECT_FALSE(kept.exists("C"));
}

}  // namespace
}  // namespace korva::operator_tools
