// The batch interpreter against the recording runner: the three hand-off
// forms byte for byte, echo, the interpreter's own commands, and the lines
// that go to the shell.
#include "wrapper/batch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/held.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

// A hand-off file as the menu writes it: the text, then 1Ah to 128 bytes.
std::string block(std::string text) {
  // Padding to exactly 128 makes the tests read the same block the menu leaves on disk. A text
  // longer than 128 would be cut here without notice, so the forms below have to stay shorter; the
  // longest is 56 bytes.
  text.resize(128, '\x1A');
  return text;
}

// The command sits in a field of 36 columns, blanks included, before its CR LF. The interpreter
// has to drop that padding: the shell is expected to get "ls -l" and nothing behind it.
const std::string kRunText =
    "ls -l                               \r\nKORVA\r\n";
const std::string kHelpText =
    "ECHO OFF\r\nCLS\r\nTYPE KORVA.HLP\r\nPAUSE\r\nKORVA\r\n";
// The double blanks around QEV are part of the text. They must come through both the echoed line
// and the output of ECHO, so do not tidy them.
const std::string kExitText =
    "ECHO Thank you for using  QEV  Tamberlin Menu\r\nECHO ON\r\n";

// The sums tie the texts to fixed offsets. For the run form, 36 columns, 2 for CR LF, 5 for KORVA
// and 2 more for CR LF give 45. An edit that changes a length fails here before it confuses the
// cases further down.
TEST(HandOffForms, AreTheBytesTheMenuWrites) {
  // The first 1Ah of each form stands where the menu puts it.
  EXPECT_EQ(block(kRunText).find('\x1A'), 45u);
  // Line by line with their CR LF: 10 + 5 + 16 + 7 + 7 = 45, the same offset as the run form by
  // coincidence of length.
  EXPECT_EQ(block(kHelpText).find('\x1A'), 45u);
  // The farewell line takes 45 + 2 bytes and ECHO ON takes 7 + 2, which makes 56.
  EXPECT_EQ(block(kExitText).find('\x1A'), 56u);
}

// One batch file with the directory it runs in and what must come of it. The transcript holds
// screen text and the runner's marks in one stream, so it checks their order as well: {sh ...} is
// a line given to the shell, {cls} a cleared screen, {key} a wait for a key.
struct Case {
  const char* name;
  std::string batch;
  // Name and bytes of each file to put in the menu's directory first. A name may hold a
  // subdirectory, as "sub/x" does.
  std::vector<std::pair<std::string, std::string>> files;
  // "<dir>" stands for the menu's directory.
  std::string transcript;
  // kStartMenu is expected when a KORVA line is reached, kFinished when the lines run out first.
  BatchEnd end;
};

std::string expand(std::string text, const std::string& directory) {
  const std::string token = "<dir>";
  // The search goes on behind the inserted path, not at its start. A directory whose own name held
  // "<dir>" would otherwise be replaced again and again without end.
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + directory.size())) {
    text.replace(at, token.size(), directory);
  }
  return text;
}

// Echo is on when a batch starts, so a line shows as a newline, the directory, ">" and the line
// itself until ECHO OFF, which is still shown. Blank lines show no prompt and run nothing.
TEST(RunBatch, CarriesOutEachLineAsTheCommandInterpreterDid) {
  // Some literals are split right after a hex escape because C++ takes every hex digit that
  // follows into the escape: "\x9d" and "2;T" written together would read as \x9d2. Keep the
  // splits when changing a case.
  const Case kCases[] = {
      {"run form: the command, then the menu again",
       block(kRunText),
       {},
       "\n<dir>>ls -l\n{sh ls -l}\n<dir>>KORVA\n",
       BatchEnd::kStartMenu},
      {"run form of a blank entry: nothing runs",
       block(std::string(36, ' ') + "\r\nKORVA\r\n"),
       {},
       "\n<dir>>KORVA\n",
       BatchEnd::kStartMenu},
      {"help form: echo off, the help up to its 1Ah, pause",
       block(kHelpText),
       {{"KORVA.HLP", "Help one\r\n  two  \n\x1A never shown"}},
       "\n<dir>>ECHO OFF\n{cls}Help one\r\n  two  \n"
       "Press any key to continue . . .{key}\n",
       BatchEnd::kStartMenu},
      {"help form without the help file: a short message, and on",
       block(kHelpText),
       {},
       "\n<dir>>ECHO OFF\n{cls}File not found - KORVA.HLP\n"
       "Press any key to continue . . .{key}\n",
       BatchEnd::kStartMenu},
      {"exit form: the farewell with its blanks, and the end",
       block(kExitText),
       {},
       "\n<dir>>ECHO Thank you for using  QEV  Tamberlin Menu\n"
       "Thank you for using  QEV  Tamberlin Menu\n"
       "\n<dir>>ECHO ON\n",
       BatchEnd::kFinished},
      {"ECHO alone tells the state, ON and OFF set it",
       "ECHO OFF\r\nECHO\r\nECHO  On \r\nECHO\r\n",
       {},
       "\n<dir>>ECHO OFF\nECHO is off\n\n<dir>>ECHO\nECHO is on\n",
       BatchEnd::kFinished},
      {"ECHO text keeps its blanks; one separator belongs to ECHO",
       "ECHO OFF\r\nECHO   two  blanks\r\nECHO\tx\r\nECHO off duty\r\n",
       {},
       "\n<dir>>ECHO OFF\n  two  blanks\nx\noff duty\n",
       BatchEnd::kFinished},
      {"trailing blanks are dropped; nothing after the first 1Ah is read",
       "date   \t \r\n\x1A\x1A"
       "rm -rf old\r\nKORVA\r\n",
       {},
       "\n<dir>>date\n{sh date}",
       BatchEnd::kFinished},
      {"lines ended by a lone CR",
       "ECHO OFF\rpwd\rKORVA\r",
       {},
       "\n<dir>>ECHO OFF\n{sh pwd}",
       BatchEnd::kStartMenu},
      {"lines ended by a lone LF, the last one by nothing",
       "ECHO OFF\nls\nCLS",
       {},
       "\n<dir>>ECHO OFF\n{sh ls}{cls}",
       BatchEnd::kFinished},
      {"a redirection or a pipe sends the whole line to the shell",
       "ECHO OFF\r\necho done >> log\r\nTYPE notes <in\r\nCLS | cat\r\n",
       {{"notes", "not shown"}},
       "\n<dir>>ECHO OFF\n{sh echo done >> log}{sh TYPE notes <in}"
       "{sh CLS | cat}",
       BatchEnd::kFinished},
      {"the interpreter's words only in upper case; KORVA hands over and "
       "never comes back",
       "ECHO OFF\r\nCLS\r\nTYPE notes\r\nPAUSE\r\nKORVA\r\nls\r\n",
       {{"notes", "N\r\n"}},
       "\n<dir>>ECHO OFF\n{cls}N\r\nPress any key to continue . . .{key}\n",
       BatchEnd::kStartMenu},
      {"a word in another case is the shell's: a Linux echo, type or pause",
       "echo hello; read x\r\nEcho hi\r\ncls\r\ntYpE notes\r\npause\r\n"
       "korva\r\n",
       {{"notes", "N\r\n"}},
       "\n<dir>>echo hello; read x\n{sh echo hello; read x}"
       "\n<dir>>Echo hi\n{sh Echo hi}\n<dir>>cls\n{sh cls}"
       "\n<dir>>tYpE notes\n{sh tYpE notes}\n<dir>>pause\n{sh pause}"
       "\n<dir>>korva\n{sh korva}",
       BatchEnd::kFinished},
      {"control bytes in an echoed line show in caret notation; the shell "
       "gets them as they are",
       "printf '\x1b]2;TITLE\x07'\tx\x7f\x01\r\n"
       "ECHO \x1b]52;c;ZXZpbA==\x07\x02\x1b[6n\tend\r\n",
       {},
       "\n<dir>>printf '^[]2;TITLE^G'\tx^?^A\n"
       "{sh printf '\x1b]2;TITLE\x07'\tx\x7f\x01}"
       "\n<dir>>ECHO ^[]52;c;ZXZpbA==^G^B^[[6n\tend\n"
       "^[]52;c;ZXZpbA==^G^B^[[6n\tend\n",
       BatchEnd::kFinished},
      {"C1 controls show as M- and caret, raw or in UTF-8 (terminals that "
       "decode UTF-8 first act on U+0080 to U+009F too); other UTF-8 text "
       "shows as it is",
       "ECHO \xc2\x9d"
       "2;T\xc2\x9c \x9b"
       "6n \xe0\x82\x9b caf\xc3\xa9 \xe2\x80\x94\r\n",
       {},
       "\n<dir>>ECHO M-^]2;TM-^\\ M-^[6n \xe0M-^BM-^[ caf\xc3\xa9 "
       "\xe2\x80\x94\n"
       "M-^]2;TM-^\\ M-^[6n \xe0M-^BM-^[ caf\xc3\xa9 \xe2\x80\x94\n",
       BatchEnd::kFinished},
      {"TYPE shows its file as it is, control bytes too",
       "ECHO OFF\r\nTYPE notes\r\n",
       {{"notes", "\x1b[1mbold\x1b[0m\x07"}},
       "\n<dir>>ECHO OFF\n\x1b[1mbold\x1b[0m\x07",
       BatchEnd::kFinished},
      {"words that only begin like a command are programs",
       "ECHO OFF\r\nECHOES\r\nCLSX -a\r\nKORVA2\r\n  TYPE  \r\n",
       {},
       "\n<dir>>ECHO OFF\n{sh ECHOES}{sh CLSX -a}{sh KORVA2}"
       "Required parameter missing\n",
       BatchEnd::kFinished},
      {"TYPE finds a file by its upper-case name; a directory is no file",
       "ECHO OFF\r\nTYPE korva.hlp extra\r\nTYPE sub\r\nTYPE\tA\r\n",
       {{"KORVA.HLP", "H"},
        {"sub/x", ""},
        {"A",
         "a\x1A"
         "b"}},
       "\n<dir>>ECHO OFF\nHFile not found - sub\na",
       BatchEnd::kFinished},
      {"leading blanks: the line is echoed as written",
       "  ECHO hi\r\n\r\n   \r\n",
       {},
       "\n<dir>>  ECHO hi\nhi\n",
       BatchEnd::kFinished},
      {"an empty file does nothing", "", {}, "", BatchEnd::kFinished},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that a file such as KORVA.HLP from one case cannot turn up
    // in the next, which may expect it to be absent.
    test_support::TempDir directory;
    for (const auto& [name, bytes] : c.files) {
      // For "sub/x" this makes the directory "sub", which the TYPE case then names to show that a
      // directory is not taken for a file. For a plain name the parent is the temporary directory
      // itself, which exists already, and the call does nothing.
      std::filesystem::create_directories(
          (directory.path() / name).parent_path());
      directory.write_file(name, bytes);
    }
    RecordingRunner runner;
    std::ostringstream errors;
    // The last argument pairs the stream for korva's own messages with the name they give the
    // batch file.
    EXPECT_EQ(run_batch(c.batch, test_support::held(directory.path()), runner,
                        {errors, "0Z.BAT"}),
              c.end);
    // A missing file or parameter is reported on the screen, as part of the transcript. The error
    // stream has to stay empty in all these cases.
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(runner.transcript(),
              expand(c.transcript, directory.path().string()));
  }
}

TEST(RunBatch, GoesOnAfterACommandFails) {
  test_support::TempDir directory;
  RecordingRunner runner;
  // Each command gets 127, the status a shell gives for a command it cannot find. Both must still
  // reach the shell, and the KORVA line after them must still hand over to the menu.
  runner.shell = [](std::string_view) { return 127; };
  std::ostringstream errors;
  EXPECT_EQ(run_batch("ECHO OFF\r\nnosuch\r\nfalse\r\nKORVA\r\n",
                      test_support::held(directory.path()), runner,
                      {errors, "0Z.BAT"}),
            BatchEnd::kStartMenu);
  EXPECT_EQ(runner.transcript(),
            expand("\n<dir>>ECHO OFF\n{sh nosuch}{sh false}",
                   directory.path().string()));
}

// A NUL byte would end the command line where the shell gets it: "echo a"
// would run, and the rest, "; echo done > f", never. Such a line is not run
// at all, korva says which and why, and the next line follows.
TEST(RunBatch, ALineHoldingANulByteIsNotRun) {
  test_support::TempDir directory;
  RecordingRunner runner;
  std::ostringstream errors;
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal, so the bytes behind \0 stay in the string. Built
  // from a plain literal, the text would stop at "echo a" and the test would check nothing.
  const std::string batch =
      block("echo a\0b; echo done > f            \r\nKORVA\r\n"s);
  EXPECT_EQ(run_batch(batch, test_support::held(directory.path()), runner,
                      {errors, "/m/0Z.BAT"}),
            BatchEnd::kStartMenu);
  // No part of the line may reach the shell, not even the harmless "echo a" before the NUL, so the
  // search is for the bare start of the mark.
  EXPECT_EQ(runner.transcript().find("{sh"), std::string::npos)
      << runner.transcript();
  // Lines count from 1, and the file is named as the caller gave it, with its path.
  EXPECT_EQ(errors.str(),
            "korva: line 1 of /m/0Z.BAT holds a NUL byte, which would cut "
            "the command short; it was not run\n");
  // Only the error text is cleared. The runner keeps its transcript from the first run, which had
  // no {sh mark, so the one looked for below must come from the second.
  errors.str("");
  EXPECT_EQ(run_batch("ECHO OFF\r\nTYPE x\0y\r\ntrue\r\n"s,
                      test_support::held(directory.path()), runner,
                      {errors, "0Z.BAT"}),
            BatchEnd::kFinished);
  EXPECT_NE(runner.transcript().find("{sh true}"), std::string::npos);
  EXPECT_NE(errors.str().find("line 2 of 0Z.BAT holds a NUL byte"),
            std::string::npos);
}

// CR LF together is one line end, and a CR or LF alone is one too. The order matters: in "a\n\rb"
// the LF and the CR are two ends, which leaves an empty line between "a" and "b".
TEST(BatchLines, SplitAtEveryKindOfLineEnd) {
  struct LinesCase {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Trailing blanks and tabs are gone from each line, so "a \t" becomes "a" and a line of one
  // blank becomes an empty one that still counts. A line end at the close of the text starts no
  // further line, and a 1Ah ends the reading even in first place.
  const LinesCase kCases[] = {
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\rb\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a \t\r\n \r\n", {"a", ""}},
      {"\x1A"
       "a\r\n",
       {}},
      {"a\r\n\x1A\r\n", {"a"}},
  };
  for (const LinesCase& c : kCases) {
    // PrintToString escapes control bytes, so a failing case shows its CR, LF and 1Ah instead of
    // sending them to the terminal.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(batch_lines(c.bytes), c.lines);
  }
}

}  // namespace
}  // namespace korva::wrapper
