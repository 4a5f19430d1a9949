// The entry reading rules against the menu itself: one table of entry
// files, each loaded by the whole menu in-process and read by the rules over
// a host disk on the same directory, which must agree on what the entry
// shows or on the report that stops the menu. The table also names the fault
// the reading gives a person, and the reading must leave the directory as it
// found it.
#include "hand_off/entry_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host_disk.h"
#include "menu/menu_run.h"
#include "support/faulty_disk.h"
#include "support/temp_dir.h"

namespace korva::hand_off {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using menu_testing::entry_form;
using menu_testing::row_of;
using test_support::TempDir;

// What a start of the menu comes to for entry C: its table row, or the
// message of the report that ended the loading.
struct Verdict {
  std::string row;
  std::string stop;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& verdict) {
  return out << "{row \"" << verdict.row << "\", stop \"" << verdict.stop
             << "\"}";
}

// Starts the whole menu on the directory with no key to give it.
Verdict menu_verdict(const TempDir& dir) {
  host::HostDisk disk(dir.path());
  pc::ScriptedConsole console("");
  std::optional<std::string> waiting_screen;
  console.on_wait([&] { waiting_screen = pc::screen_text(console.screen()); });
  menu::run_menu(console, disk);
  if (waiting_screen) {
    return {row_of(*waiting_screen, 7), ""};
  }
  const std::string output(console.output().begin(), console.output().end());
  const std::string kLead = "Runtime error: ";
  const std::size_t start = output.find(kLead);
  if (start == std::string::npos) {
    return {"", "(no report)"};
  }
  const std::size_t from = start + kLead.size();
  return {"", output.substr(from, output.find('\r', from) - from)};
}

Verdict reading_verdict(const EntryFile& entry) {
  if (entry.stop) {
    return {"", std::string(run_time_error_message(*entry.stop))};
  }
  return {"C   " + as_shown(entry.description) + " | " +
              as_shown(entry.command) + " ",
          ""};
}

// The ten entry files of the directory, A to J, as korva reads them: by
// the rules, over a host disk on the directory.
std::vector<EntryFile> read_entry_files(const TempDir& dir) {
  host::HostDisk disk(dir.path());
  std::vector<EntryFile> entries;
  for (const char letter : kEntryLetters) {
    entries.push_back(read_entry_file(disk, letter));
  }
  return entries;
}

// Every name in the directory with its kind, and a regular file's bytes.
std::map<std::string, std::string> directory_state(const TempDir& dir) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    state[name] = entry.is_symlink()
                      ? "link to " + fs::read_symlink(entry).string()
                  : entry.is_regular_file() ? dir.read_file(name)
                                            : "(not a file)";
  }
  return state;
}

struct Fixture {
  const char* name;
  std::function<void(const TempDir& dir)> make;  // puts entry C there
  EntryFault fault;
  int fault_line = 0;
};

std::function<void(const TempDir&)> bytes(std::string text) {
  return [text = std::move(text)](const TempDir& dir) {
    dir.write_file("C", text);
  };
}

TEST(EntryReading, AgreesWithTheMenusLoading) {
  const std::string k250(250, 'x');
  const std::string k300(300, 'y');
  TempDir outside;
  outside.write_file("target", "Outside\r\nls\r\n");
  const Fixture kFixtures[] = {
      // Read as written.
      {"menu form", bytes(entry_form("Database", "DB.EXE")), EntryFault::kNone},
      {"menu form with an old tail behind the 1Ah",
       bytes(entry_form("Database", "DB.EXE") + "old\r\ntail\r\n"),
       EntryFault::kNone},
      {"CR LF", bytes("Database\r\nDB.EXE\r\n"), EntryFault::kNone},
      {"CR alone", bytes("Database\rDB.EXE\r"), EntryFault::kNone},
      {"LF before CR is passed over", bytes("Data\nbase\n\r\nDB.EXE\r\n"),
       EntryFault::kNone},
      {"a 40-character line shows 36",
       bytes("Forty characters of description, no less\r\nDB.EXE\r\n"),
       EntryFault::kNone},
      {"250 characters are accepted", bytes(k250 + "\r\n" + k250 + "\r\n"),
       EntryFault::kNone},
      {"lines after the second", bytes("Database\r\nDB.EXE\r\nthird\rfourth"),
       EntryFault::kNone},
      {"empty records", bytes("\r\n\r\n"), EntryFault::kNone},
      {"a tab and a NUL stay characters", bytes("Da\tta\r\nD\0B\r\n"s),
       EntryFault::kNone},
      {"UTF-8 shows byte by byte", bytes("Caf\xC3\xA9\r\nls\r\n"),
       EntryFault::kNone},
      {"a record across the block boundary",
       bytes(std::string(120, 'a') + "\r\n" + std::string(20, 'b') + "\r\n"),
       EntryFault::kNone},
      {"only a lower-case c",
       [](const TempDir& dir) { dir.write_file("c", "Lower\r\nls\r\n"); },
       EntryFault::kNone},
      {"C before c",
       [](const TempDir& dir) {
         dir.write_file("c", "Lower\r\nls\r\n");
         dir.write_file("C", "Upper\r\nls\r\n");
       },
       EntryFault::kNone},
      {"a link to a file beside it",
       [](const TempDir& dir) {
         dir.write_file("real", "Linked\r\nls\r\n");
         fs::create_symlink("real", dir.path() / "C");
       },
       EntryFault::kNone},
      // The menu stops.
      {"missing", [](const TempDir&) {}, EntryFault::kMissing, 0},
      {"empty", bytes(""), EntryFault::kEmpty, 1},
      {"1Ah first",
       bytes("\x1A"
             "Database\r\nDB.EXE\r\n"),
       EntryFault::kEmpty, 1},
      {"one line", bytes("Database\r\n"), EntryFault::kOneLine, 2},
      {"no CR after the second line", bytes("Database\r\nDB.EXE"),
       EntryFault::kNoLineEnd, 2},
      {"1Ah before the second line's CR", bytes("Database\r\nDB.EXE\x1A\r\n"),
       EntryFault::kNoLineEnd, 2},
      {"no CR after the first line", bytes("Database"), EntryFault::kNoLineEnd,
       1},
      {"LF alone, short lines", bytes("Database\nDB.EXE\n"),
       EntryFault::kLoneLineFeed, 1},
      {"LF alone after the first line only", bytes("Database\nDB.EXE\r\n"),
       EntryFault::kLoneLineFeed, 1},
      {"LF alone after the second line", bytes("Database\r\nDB.EXE\n"),
       EntryFault::kLoneLineFeed, 2},
      {"LF alone, 300 characters in all",
       bytes(k300.substr(0, 200) + "\n" + k300.substr(0, 100) + "\n"),
       EntryFault::kLoneLineFeed, 1},
      {"251 characters", bytes(k250 + "x\r\nDB.EXE\r\n"),
       EntryFault::kLineTooLong, 1},
      {"251 characters in the second line",
       bytes("Database\r\n" + k250 + "x\r\n"), EntryFault::kLineTooLong, 2},
      {"a directory",
       [](const TempDir& dir) { fs::create_directory(dir.path() / "C"); },
       EntryFault::kNotAFile},
      {"a link out of the directory",
       [&outside](const TempDir& dir) {
         fs::create_symlink(outside.path() / "target", dir.path() / "C");
       },
       EntryFault::kNotAFile},
      {"a dangling link",
       [](const TempDir& dir) {
         fs::create_symlink("nowhere", dir.path() / "C");
       },
       EntryFault::kNotAFile},
  };
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    TempDir dir;
    menu_testing::write_standard_entries(dir);
    fs::remove(dir.path() / "C");
    fixture.make(dir);
    const auto before = directory_state(dir);

    const std::vector<EntryFile> entries = read_entry_files(dir);
    EXPECT_EQ(directory_state(dir), before) << "the reading wrote";
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(reading_verdict(entries[2]), menu_verdict(dir));
    EXPECT_EQ(entries[2].fault, fixture.fault);
    if (fixture.fault_line != 0) {
      EXPECT_EQ(entries[2].fault_line, fixture.fault_line);
    }
    for (const std::size_t other : {0u, 1u, 3u, 9u}) {
      EXPECT_EQ(entries[other].stop, std::nullopt) << other;
    }
  }
}

// The UTF-8 warning is for text a UTF-8 editor wrote: only well-formed
// UTF-8 counts, never code page 437 bytes that a lax reader would take as
// an overlong form, a surrogate or a code point past U+10FFFF.
// Whether a directory holds a menu, judged from the disk alone, is the
// verdict of the entries read whole, and takes no block of an entry's.
TEST(EntryReading, HoldsAMenuFromTheDiskAsFromTheEntriesRead) {
  const TempDir outside;
  outside.write_file("empty", "");
  outside.write_file("full", "Outside\r\ntrue\r\n");
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir)> make;
    bool holds_a_menu;
  };
  const std::vector<Case> cases = {
      {"nothing at all", [](const TempDir&) {}, false},
      {"empty entry files",
       [](const TempDir& dir) {
         dir.write_file("A", "");
         dir.write_file("J", "");
       },
       false},
      {"bytes beside A to J only",
       [](const TempDir& dir) {
         dir.write_file("K", "Not an entry\r\ntrue\r\n");
       },
       false},
      {"one byte in a lower-case entry",
       [](const TempDir& dir) { dir.write_file("d", "x"); }, true},
      {"a whole entry",
       [](const TempDir& dir) {
         dir.write_file("A", "");
         dir.write_file("C", "Where\r\npwd\r\n");
       },
       true},
      {"a directory bearing an entry's name",
       [](const TempDir& dir) { fs::create_directory(dir.path() / "B"); },
       true},
      {"a link out to an empty file",
       [&](const TempDir& dir) {
         fs::create_symlink(outside.path() / "empty", dir.path() / "E");
       },
       true},
      {"a link out to a full file",
       [&](const TempDir& dir) {
         fs::create_symlink(outside.path() / "full", dir.path() / "E");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    c.make(dir);
    EXPECT_EQ(holds_a_menu(read_entry_files(dir)), c.holds_a_menu);
    host::HostDisk host(dir.path());
    pc::FaultyDisk disk(host);
    EXPECT_EQ(holds_a_menu(disk), c.holds_a_menu);
    EXPECT_EQ(disk.block_reads(), 0);
  }
}

TEST(EntryReading, WarnsOfUtf8OnlyWhereItIsWellFormed) {
  struct Case {
    const char* name;
    std::string description;
    bool is_utf8;
  };
  const Case kCases[] = {
      {"two-byte", "Caf\xC3\xA9", true},
      {"four-byte", "Smile \xF0\x9F\x98\x80", true},
      {"code page 437", "Caf\x82", false},
      {"ASCII", "Cafe", false},
      {"would be a surrogate", "\xED\xA0\x80", false},
      {"would be overlong", "\xE0\x80\xAF", false},
      {"would be past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"ends inside a character", "Caf\xC3", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write_file("C", c.description + "\r\nls\r\n");
    const EntryFile entry = read_entry_files(dir)[2];
    const bool warns = std::any_of(entry.warnings.begin(), entry.warnings.end(),
                                   [](const EntryWarning& w) {
                                     return w.kind == EntryWarningKind::kUtf8;
                                   });
    EXPECT_EQ(warns, c.is_utf8);
  }
}

}  // namespace
}  // namespace korva::hand_off
