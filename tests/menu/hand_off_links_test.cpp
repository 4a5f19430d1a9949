// The menu's writes against a link swapped in while it waits for a key: the
// file it writes is refused as a full disk, and the file the link leads to
// keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_run.h"

namespace korva::menu_testing {
namespace {

using test_support::TempDir;

// A file the menu writes that turns out, at the moment it is opened, to be a
// link to another file of the user's (swapped in while the menu waits for
// the key), or another name of one: the write is refused as a full disk,
// and the other file keeps its bytes.
TEST(HandOff, NoWriteGoesThroughALinkOrIntoAnotherName) {
  enum class Swap { kSymlink, kHardLink };
  struct Case {
    const char* name;
    std::string script;
    std::string file;  // the name the menu writes
    Swap swap;
  };
  const Case kCases[] = {
      {"help over a symbolic link", "F5", "0Z.BAT", Swap::kSymlink},
      {"help over a hard link", "F5", "0Z.BAT", Swap::kHardLink},
      {"change through a symbolic link",
       "Down Down F3 y 'New' Enter 'NEW.EXE' Enter y", "C", Swap::kSymlink},
      {"change of a hard link", "Down Down F3 y 'New' Enter 'NEW.EXE' Enter y",
       "C", Swap::kHardLink},
  };
  const std::string kNotes = crlf_lines("the user's", "own notes");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_standard_entries(dir);
    dir.write_file("notes", kNotes);
    const std::filesystem::path path = dir.path() / c.file;
    const auto swap = [&](int wait) {
      if (wait != 0) {
        return;
      }
      std::filesystem::remove(path);
      if (c.swap == Swap::kSymlink) {
        std::filesystem::create_symlink("notes", path);
      } else {
        std::filesystem::create_hard_link(dir.path() / "notes", path);
      }
    };
    const Outcome outcome =
        run_menu_in(dir, c.script, {DiskFault::kNone, swap});
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_NE(outcome.output.find("DISK IS FULL"), std::string::npos);
    EXPECT_EQ(dir.read_file("notes"), kNotes);
  }
}

}  // namespace
}  // namespace korva::menu_testing
