// Loading the entries at start-up: how loosely an entry file is read, seen
// in entry C's row. Which files are opened and the ways a file ends the run
// are scenarios in tests/scenarios/.
#include <gtest/gtest.h>

#include "menu_run.h"

namespace korva::menu_testing {
namespace {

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

}  // namespace
}  // namespace korva::menu_testing
