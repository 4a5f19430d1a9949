// The actions that end a run through the hand-off batch file: Run (F1),
// Help (F5) and Exit (F7), each form exactly 128 bytes, and Run's command
// read back from the entry file as it is at that moment.
#include <gtest/gtest.h>

#include <optional>

#include "menu_run.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

// Bytes of a 300-byte 0Z.BAT left by something else.
std::string foreign_batch_file() {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    // The letters repeat every 26 bytes, so a kept tail shows where it was cut: byte 128 is 'a' +
    // 128 % 26, the letter 'y'.
    bytes += static_cast<char>('a' + i % 26);
  }
  return bytes;
}

// The disk log covers the whole run, so the ten opens of the loading go in front and a case lists
// only what its own keys cause.
std::vector<std::string> after_loading(std::vector<std::string> calls) {
  std::vector<std::string> all = loading_calls();
  all.insert(all.end(), calls.begin(), calls.end());
  return all;
}

TEST(HandOff, ActionsWriteTheirFormOfTheBatchFile) {
  const std::string kForeign = foreign_batch_file();
  // The pointer starts on entry A, so the "Down Down" of the Run cases brings it to index 2, entry
  // C.
  const std::string kDatabase = std::string(kEntries[2].cmd);
  struct Case {
    const char* name;
    const char* script;
    std::optional<std::string> old_batch;
    // Nothing here means that no 0Z.BAT may be left, since the files are compared as a whole map.
    std::optional<std::string> batch_after;
    std::vector<std::string> disk_calls;  // after the loading
    // 0 is a finished hand-off. 255 stands both for a run whose script ran out at a key wait and
    // for one that could not create the batch file.
    int exit_code;
    const char* golden;
    Seen seen;
    CursorPosition cursor;
    // The default lets a case leave the fault out; as the last member it can be dropped from the
    // braces.
    DiskFault fault = DiskFault::kNone;
  };
  const char* const kCleared = "scenarios/hand_off_cleared/screen.txt";
  // Run and Exit remove 0Z.BAT before they open it, so the 300 foreign bytes shrink to 128. Help
  // only opens it and writes over the start, so bytes 128 to 299 stay, 172 of them. The create
  // follows only where the open found no file, and the remove is logged even when there was
  // nothing to delete. When the create is refused, the older file is already gone.
  const Case kCases[] = {
      {"Run declined",
       "Down Down F1 n",
       run_form("OLD.EXE"),
       run_form("OLD.EXE"),
       {},
       255,
       "scenarios/run_declined/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      {"Run",
       "Down Down F1 y",
       kForeign,
       run_form(kDatabase),
       {"open C", "remove 0Z.BAT", "open 0Z.BAT", "create 0Z.BAT"},
       0,
       "scenarios/run_accepted/screen.txt",
       Seen::kAtEnd,
       {23, 0}},
      {"Run, no older batch file",
       "Down Down F1 Y",
       std::nullopt,
       run_form(kDatabase),
       {"open C", "remove 0Z.BAT", "open 0Z.BAT", "create 0Z.BAT"},
       0,
       "scenarios/run_accepted/screen.txt",
       Seen::kAtEnd,
       {23, 0}},
      {"Run, the batch file cannot be created",
       "Down Down F1 y",
       kForeign,
       std::nullopt,
       {"open C", "remove 0Z.BAT", "open 0Z.BAT", "create 0Z.BAT"},
       255,
       "scenarios/run_disk_full/screen.txt",
       Seen::kAtEnd,
       {24, 0},
       DiskFault::kRefuseCreate},
      {"Help, no older batch file",
       "F5",
       std::nullopt,
       kHelpForm,
       {"open 0Z.BAT", "create 0Z.BAT"},
       0,
       kCleared,
       Seen::kAtEnd,
       {22, 20}},
      {"Help over a 128-byte batch file",
       "F5",
       kExitForm,
       kHelpForm,
       {"open 0Z.BAT"},
       0,
       kCleared,
       Seen::kAtEnd,
       {22, 20}},
      {"Help over a longer file keeps its tail",
       "F5",
       kForeign,
       kHelpForm + kForeign.substr(128),
       {"open 0Z.BAT"},
       0,
       kCleared,
       Seen::kAtEnd,
       {22, 20}},
      {"Exit",
       "Down F7",
       kForeign,
       kExitForm,
       {"remove 0Z.BAT", "open 0Z.BAT", "create 0Z.BAT"},
       0,
       kCleared,
       Seen::kAtEnd,
       {22, 20}},
      {"Exit, no older batch file",
       "F7",
       std::nullopt,
       kExitForm,
       {"remove 0Z.BAT", "open 0Z.BAT", "create 0Z.BAT"},
       0,
       kCleared,
       Seen::kAtEnd,
       {22, 20}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    if (c.old_batch) {
      dir.write_file("0Z.BAT", *c.old_batch);
    }
    // Starting from the standard files also demands that no action touches an entry file, J's old
    // tail included.
    Files expected = standard_files();
    if (c.batch_after) {
      expected["0Z.BAT"] = *c.batch_after;
    }
    const Outcome outcome = run_menu_in(dir, c.script, {c.fault, {}});
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    // After a declined Run the menu waits for another key, so that case checks the last wait; the
    // others check the screen the run ended with.
    const Snapshot seen = outcome.seen(c.seen);
    EXPECT_TRUE(matches_golden(c.golden, seen.screen));
    EXPECT_EQ(seen.cursor, c.cursor);
    EXPECT_EQ(outcome.files, expected);
    EXPECT_EQ(outcome.disk_calls, after_loading(c.disk_calls));
  }
}

// Line 1 of the Run form is the command as the entry file holds it when the
// user says yes: padded or cut to 36 characters, even when the file changed
// after the loading. The question still shows the description loaded then.
TEST(HandOff, RunTakesTheCommandFromTheEntryFileAsItIsNow) {
  struct Case {
    const char* name;
    std::string file_now;  // entry file C while the menu waits
    // The text before padding; run_form fills it up to 36 characters.
    std::string line1;
  };
  const Case kCases[] = {
      {"as loaded", crlf_lines(kEntries[2].desc, kEntries[2].cmd),
       std::string(kEntries[2].cmd)},
      {"changed since loading", crlf_lines("Other", "OTHER.EXE"), "OTHER.EXE"},
      {"longer than 36 characters",
       crlf_lines("Database", "C:\\DBASE\\DBASE.EXE /PARAMETERS /ARE:LONG"),
       "C:\\DBASE\\DBASE.EXE /PARAMETERS /ARE:"},
      {"blank command", "Database\r\n\r\n", ""},
      {"CR-only line ends", "Database\rDB\r", "DB"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    // Wait 0 is the first wait for a key, after all ten files are loaded and before the first
    // Down. A change made before the run would be loaded with the rest and could not tell the two
    // reads apart.
    const auto change_c = [&](int wait) {
      if (wait == 0) {
        dir.write_file("C", c.file_now);
      }
    };
    const Outcome outcome =
        run_menu_in(dir, "Down Down F1 y", {DiskFault::kNone, change_c});
    EXPECT_EQ(outcome.exit_code, 0);
    // The question fills the row: 20 blanks, 8 characters of "Execute ", 36 of the description and
    // 16 of the answer hint make 80.
    EXPECT_EQ(row_of(outcome.screen, 22), std::string(20, ' ') + "Execute " +
                                              field(kEntries[2].desc) +
                                              " ?    Y or N    ");
    EXPECT_EQ(outcome.files.at("0Z.BAT"), run_form(c.line1));
    // Run only reads the entry file, so even a text too long for its field stays there uncut.
    EXPECT_EQ(outcome.files.at("C"), c.file_now);
  }
}

// A broken entry file ends the run before "0Z.BAT" is deleted or opened.
TEST(HandOff, BrokenEntryFileAtRunLeavesTheBatchFileAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> file_now;  // nothing: deleted
    // A missing C is created empty by the failed read; in the other cases the file keeps its
    // bytes.
    std::string file_after;
    std::vector<std::string> disk_calls;
  };
  // No value deletes C, while an empty string leaves a file of zero bytes. Both end with an empty
  // C, and only the disk calls tell them apart.
  const Case kCases[] = {
      {"missing", std::nullopt, "", {"open C", "create C"}},
      {"empty", "", "", {"open C"}},
      {"one record", "Database\r\n", "Database\r\n", {"open C"}},
      {"command cut off", "Database\r\nDB", "Database\r\nDB", {"open C"}},
  };
  // No entry names OLD.EXE, so a batch file written anew could not pass for this one.
  const std::string kOldBatch = run_form("OLD.EXE");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    dir.write_file("0Z.BAT", kOldBatch);
    const auto break_c = [&](int wait) {
      if (wait != 0) {
        return;
      }
      if (c.file_now) {
        dir.write_file("C", *c.file_now);
      } else {
        std::filesystem::remove(dir.path() / "C");
      }
    };
    const Outcome outcome =
        run_menu_in(dir, "Down Down F1 y", {DiskFault::kNone, break_c});
    EXPECT_EQ(outcome.exit_code, 255);
    // One screen serves all four cases: the user sees the same report whichever way the file is
    // broken.
    EXPECT_TRUE(matches_golden("scenarios/run_broken_entry/screen.txt",
                               outcome.screen));
    Files expected = standard_files();
    expected["C"] = c.file_after;
    expected["0Z.BAT"] = kOldBatch;
    EXPECT_EQ(outcome.files, expected);
    // The list ends with the calls on C; a "remove 0Z.BAT" or "open 0Z.BAT" after them would fail
    // here.
    EXPECT_EQ(outcome.disk_calls, after_loading(c.disk_calls));
  }
}

}  // namespace
}  // namespace korva::menu_testing
