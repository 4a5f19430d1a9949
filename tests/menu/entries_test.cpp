// Loading the entries at start-up: how loosely an entry file is read, which
// files are opened, and every way a file can end the run below the title
// lines.
#include <gtest/gtest.h>

#include <optional>

#include "menu_run.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

// Entry C's row as shown: letter, blanks, 36 + " | " + 36 characters.
std::string entry_c_row(std::string_view desc, std::string_view cmd) {
  return "C   " + field(desc) + " | " + field(cmd) + " ";
}

TEST(Entries, ReadsEntryFilesLoosely) {
  const std::string k40 = "Forty characters of description, no less";
  const std::string k250(250, 'x');
  struct Case {
    const char* name;
    std::string bytes;  // entry file C
    std::string shown_desc;
    std::string shown_cmd;
  };
  const Case kCases[] = {
      {"CR only", "Database\rDB.EXE\r", "Database", "DB.EXE"},
      {"LF before CR", "Data\nbase\n\r\nDB.EXE\r\n", "Database", "DB.EXE"},
      {"a 40-character line loses its tail", k40 + "\r\nDB.EXE\r\n",
       k40.substr(0, 36), "DB.EXE"},
      {"250 characters are accepted", k250 + "\r\nDB.EXE\r\n", k250, "DB.EXE"},
      {"lines after the second are ignored",
       "Database\r\nDB.EXE\r\nthird\r\nfourth", "Database", "DB.EXE"},
      {"empty records give blanks", "\r\n\r\n", "", ""},
      {"menu form", entry_form("Database", "DB.EXE"), "Database", "DB.EXE"},
      {"menu form with an old tail",
       entry_form("Database", "DB.EXE") + "old\r\ntail\r\n" +
           std::string(200, 'z'),
       "Database", "DB.EXE"},
      {"no case change", "dAtAbAsE\r\ndb.exe\r\n", "dAtAbAsE", "db.exe"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    dir.write_file("C", c.bytes);
    Files expected = standard_files();
    expected["C"] = c.bytes;
    const Outcome outcome = run_menu_in(dir, "");
    EXPECT_EQ(row_of(outcome.last_wait().screen, 7),
              entry_c_row(c.shown_desc, c.shown_cmd));
    EXPECT_EQ(outcome.files, expected);
  }
}

// A tab stays one character, shown as its code-page-437 glyph.
TEST(Entries, TakesCharactersAsTheyAre) {
  TempDir dir;
  write_standard_entries(dir);
  dir.write_file("C", "Data\tbase\r\nDB.EXE\r\n");
  const Outcome outcome = run_menu_in(dir, "");
  EXPECT_EQ(row_of(outcome.last_wait().screen, 7),
            "C   Data\u25CBbase" + std::string(27, ' ') + " | " +
                field("DB.EXE") + " ");
}

TEST(Entries, OpensOnlyTheTenEntryFiles) {
  TempDir dir;
  write_standard_entries(dir);
  Files expected = standard_files();
  for (const char* name : {"K", "L", "M", "N"}) {
    dir.write_file(name, "Never\r\nopened\r\n");
    expected[name] = "Never\r\nopened\r\n";
  }
  const Outcome outcome = run_menu_in(dir, "");
  EXPECT_EQ(outcome.disk_calls, loading_calls());
  EXPECT_EQ(outcome.files, expected);
}

// Each failure ends the run at entry C with the two title lines on the
// screen and the report below them; A and B, though loaded, are not shown.
TEST(Entries, LoadingFailureEndsTheRunBelowTheTitleLines) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // entry file C; nothing: missing
    std::optional<std::string> bytes_after;
    const char* golden;
    DiskFault fault = DiskFault::kNone;
    const char* script = "";
  };
  const char* const kIoError = "scenarios/load_io_error/screen.txt";
  const Case kCases[] = {
      {"missing: created empty", std::nullopt, "", kIoError},
      {"empty", "", "", kIoError},
      {"one record", "Database\r\n", "Database\r\n", kIoError},
      {"first record cut off", "Database", "Database", kIoError},
      {"second record cut off", "Database\r\nDB.EXE", "Database\r\nDB.EXE",
       kIoError},
      {"1Ah before the second CR", "Database\r\nDB.EXE\x1A\r\n",
       "Database\r\nDB.EXE\x1A\r\n", kIoError},
      {"1Ah before the first CR",
       "Data\x1A"
       "base\r\nDB.EXE\r\n",
       "Data\x1A"
       "base\r\nDB.EXE\r\n",
       kIoError},
      {"LF-only line ends", "Database\nDB.EXE\n", "Database\nDB.EXE\n",
       kIoError},
      {"a record over 250 characters", std::string(251, 'x') + "\r\nX\r\n",
       std::string(251, 'x') + "\r\nX\r\n",
       "scenarios/load_line_length/screen.txt"},
      {"missing and cannot be created", std::nullopt, std::nullopt,
       "scenarios/load_disk_full/screen.txt", DiskFault::kRefuseCreate},
      // Arrives at the keyboard check before C's first word.
      {"Ctrl-C while loading", crlf_lines("Database", "DB.EXE"),
       crlf_lines("Database", "DB.EXE"),
       "scenarios/load_console_abort/screen.txt", DiskFault::kNone, "~32:C-c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    Files expected = standard_files();
    expected.erase("C");
    if (c.bytes) {
      dir.write_file("C", *c.bytes);
    } else {
      std::filesystem::remove(dir.path() / "C");
    }
    if (c.bytes_after) {
      expected["C"] = *c.bytes_after;
    }
    const Outcome outcome = run_menu_in(dir, c.script, {c.fault, {}});
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_TRUE(matches_golden(c.golden, outcome.screen));
    EXPECT_TRUE(outcome.waits.empty());
    EXPECT_EQ(outcome.files, expected);
  }
}

}  // namespace
}  // namespace korva::menu_testing
