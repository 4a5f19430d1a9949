// The Change action as whole runs: the questions, the line input in the
// entry's own row, the loop on no, the rewritten entry file, and the ways a
// line input ends the run with the file unchanged.
#include <gtest/gtest.h>

#include "menu_run.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

TEST(ChangeEntry, Scenarios) {
  const std::string kLong = "A description longer than thirty-six characters";
  struct Case {
    const char* name;
    std::string script;
    Files changed;  // files that differ from the standard ones afterwards
    int exit_code;
    const char* golden;
    Seen seen;
    CursorPosition cursor;
    DiskFault fault = DiskFault::kNone;
  };
  const Case kCases[] = {
      // J's old texts fill their fields: their 36th characters stay on the
      // screen, and the old tail stays in the file.
      {"stored",
       "Up F3 y 'Restore' Enter 'C:\\DOS\\RESTORE.COM' Enter y",
       {{"J", entry_form("Restore", "C:\\DOS\\RESTORE.COM") +
                  std::string(kOldTail)}},
       255,
       "scenarios/change_stored/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      {"no at the first question",
       "F3 n",
       {},
       255,
       "scenarios/start_up/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      {"no at the second question: both are asked again",
       "F3 y 'First' Enter 'FIRST.EXE' Enter n",
       {},
       255,
       "scenarios/change_asked_again/screen.txt",
       Seen::kWaiting,
       {5, 4}},
      {"no, then yes",
       "F3 y 'First' Enter 'FIRST.EXE' Enter n 'Second' Enter 'SECOND.EXE' "
       "Enter y",
       {{"A", entry_form("Second", "SECOND.EXE")}},
       255,
       "scenarios/change_asked_again_stored/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      {"empty lines store blanks",
       "Down F3 y Enter Enter y",
       {{"B", entry_form("", "")}},
       255,
       "scenarios/change_blank_lines/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      // The long line's echo runs over the separator; Esc starts the command
      // again at column 0 of the next row.
      {"a long line, and Esc",
       "F3 y '" + kLong + "' Enter 'BAD' Escape 'C:\\NEW\\NEW.EXE' Enter y",
       {{"A", entry_form(kLong.substr(0, 36), "C:\\NEW\\NEW.EXE")}},
       255,
       "scenarios/change_esc_and_long_line/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      // Below the last entry row the next row is the frame line.
      {"Esc in the last entry",
       "Up F3 y 'X' Escape 'Restore' Enter 'R.COM' Enter y",
       {{"J", entry_form("Restore", "R.COM") + std::string(kOldTail)}},
       255,
       "scenarios/change_esc_last_entry/screen.txt",
       Seen::kWaiting,
       {22, 20}},
      // The question shows the description loaded at start-up; the batch
      // file runs the new command.
      {"change, then Run",
       "Down Down F3 y 'New database' Enter 'D:\\NEWDB.EXE' Enter y F1 y",
       {{"C", entry_form("New database", "D:\\NEWDB.EXE")},
        {"0Z.BAT", run_form("D:\\NEWDB.EXE")}},
       0,
       "scenarios/change_then_run/screen.txt",
       Seen::kAtEnd,
       {23, 0}},
      {"Ctrl-Z in the description",
       "F3 y 'Partial' C-z",
       {},
       255,
       "scenarios/change_ctrl_z_description/screen.txt",
       Seen::kAtEnd,
       {11, 0}},
      {"Ctrl-Z in the command",
       "F3 y 'New' Enter 'NEW' C-z",
       {},
       255,
       "scenarios/change_ctrl_z_command/screen.txt",
       Seen::kAtEnd,
       {11, 0}},
      {"a line of 250 characters",
       "F3 y '" + std::string(250, 'x') + "'",
       {},
       255,
       "scenarios/change_line_too_long/screen.txt",
       Seen::kAtEnd,
       {14, 0}},
      {"the entry file cannot be written",
       "F3 y 'New' Enter 'NEW.EXE' Enter y",
       {},
       255,
       "scenarios/change_disk_full/screen.txt",
       Seen::kAtEnd,
       {24, 0},
       DiskFault::kFailFirstBlockWrite},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    Files expected = standard_files();
    for (const auto& [name, bytes] : c.changed) {
      expected[name] = bytes;
    }
    const Outcome outcome = run_menu_in(dir, c.script, {c.fault, {}});
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    const Snapshot seen = outcome.seen(c.seen);
    EXPECT_TRUE(matches_golden(c.golden, seen.screen));
    EXPECT_EQ(seen.cursor, c.cursor);
    EXPECT_EQ(outcome.files, expected);
    EXPECT_EQ(outcome.unreleased_keys, 0u);
  }
}

}  // namespace
}  // namespace korva::menu_testing
