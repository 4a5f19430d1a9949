// What korva makes of what the menu hands back: 0Z.BAT found by the menu's
// name rule, read only up to its first 1Ah and within the bound, never
// through a link and only as a regular file, and what korva says where it
// is not; the table of what a locked menu showed. The reading itself is
// tested with the host's (tests/host/text_files_test.cpp).
#include "wrapper/hand_off_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

const std::string kHelpForm = hand_off::text_file_bytes(hand_off::kHelpForm);
const std::string kHelpText = kHelpForm.substr(0, kHelpForm.find('\x1A'));

// A file of `size` bytes that begins with `head` and holds nothing but a
// hole after it: it takes no room on the disk.
void make_sparse(const test_support::TempDir& directory, std::string_view name,
                 const std::string& head, std::uint64_t size) {
  directory.write_file(name, head);
  fs::resize_file(directory.path() / name, size);
}

TEST(FindName, TheExactNameFirstThenOneIgnoringCase) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> found;
  };
  const Case kCases[] = {
      {{"0Z.BAT", "0z.bat"}, "0Z.BAT"},
      {{"0z.bat"}, "0z.bat"},
      // The first in byte order, whatever order the directory lists them in.
      {{"0z.bat", "0Z.bat"}, "0Z.bat"},
      {{"0Z.BAK", "Z0.BAT"}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    test_support::TempDir directory;
    for (const std::string& name : c.names) {
      directory.write_file(name, "x");
    }
    EXPECT_EQ(find_name(directory.path(), "0Z.BAT"), c.found);
  }
}

// The text korva carries out, or what it says instead, word for word.
TEST(ReadBatchFile, TakesTheTextBeforeTheFirstEndMarkWithinTheBound) {
  const std::string kLong(kBatchFileBound + 1, 'x');
  struct Case {
    const char* name;
    std::string file_name;
    std::string bytes;
    std::string text;     // read: its text
    std::string problem;  // not read: what korva says, the directory as D
  };
  const Case kCases[] = {
      {"the help form", "0Z.BAT", kHelpForm, kHelpText, ""},
      {"a lower-case name, as the menu finds it", "0z.bat", kHelpForm,
       kHelpText, ""},
      {"text up to the bound", "0Z.BAT", kLong.substr(1) + "\x1A" + kLong,
       kLong.substr(1), ""},
      {"text up to the bound, no end mark", "0Z.BAT", kLong.substr(1),
       kLong.substr(1), ""},
      {"one byte over the bound", "0Z.BAT", kLong, "",
       "D/0Z.BAT holds more than 65536 bytes before its end mark, which no "
       "menu writes; not carried out"},
      {"a gigabyte behind a help form", "0Z.BAT", "", kHelpText, ""},
      {"no file", "OTHER", kHelpForm, "", "the menu left no 0Z.BAT in D"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    if (c.bytes.empty()) {
      // The help form writes over an older file and keeps its tail: a big
      // old 0Z.BAT is a state the menu leaves.
      make_sparse(directory, c.file_name, kHelpForm, kGigabyte);
    } else {
      directory.write_file(c.file_name, c.bytes);
    }
    const OrProblem<BatchFile> read =
        read_batch_file(test_support::held(directory.path()));
    if (c.problem.empty()) {
      ASSERT_TRUE(std::holds_alternative<BatchFile>(read));
      EXPECT_EQ(std::get<BatchFile>(read).text, c.text);
      EXPECT_EQ(std::get<BatchFile>(read).path, directory.path() / c.file_name);
    } else {
      ASSERT_TRUE(std::holds_alternative<Problem>(read));
      std::string expected = c.problem;
      expected.replace(expected.find('D'), 1, directory.path().string());
      EXPECT_EQ(std::get<Problem>(read).message, expected);
    }
  }
}

TEST(ReadBatchFile, RefusesWhatIsNoRegularFileAndNeverFollowsALink) {
  test_support::TempDir directory;
  directory.write_file("help", kHelpForm);
  const fs::path batch_path = directory.path() / "0Z.BAT";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case kCases[] = {
      {"a link to a form", [&] { fs::create_symlink("help", batch_path); }},
      {"a directory", [&] { fs::create_directory(batch_path); }},
      // Opened as it is, a FIFO would hang korva until someone writes.
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(batch_path.c_str(), 0600), 0); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.make();
    const OrProblem<BatchFile> read =
        read_batch_file(test_support::held(directory.path()));
    ASSERT_TRUE(std::holds_alternative<Problem>(read));
    EXPECT_EQ(std::get<Problem>(read).message,
              batch_path.string() +
                  " is not a regular file (a link, a directory or a "
                  "device); not carried out");
    fs::remove(batch_path);
  }
}

// The table a locked menu leaves beside 0Z.BAT is read once and removed,
// and only as one table in a regular file of this user's own.
TEST(ShownTableFile, IsTakenOnceAndOnlyAsOneTableOfThisUsersOwn) {
  hand_off::ShownTable table;
  for (hand_off::ShownEntry& entry : table.entries) {
    entry = {hand_off::field(""), hand_off::field("")};
  }
  table.selected = 'D';
  table.entries[3] = {hand_off::field("Date"), hand_off::field("date")};
  const std::string bytes = hand_off::shown_table_bytes(table);
  const std::string name(hand_off::kShownTableFileName);
  struct Case {
    const char* what;
    std::function<void(const test_support::TempDir&)> make;
    bool is_taken;
  };
  const Case kCases[] = {
      {"the table", [&](const auto& dir) { dir.write_file(name, bytes); },
       true},
      {"none", [](const auto&) {}, false},
      {"a byte more",
       [&](const auto& dir) { dir.write_file(name, bytes + "x"); }, false},
      {"a link to a table",
       [&](const auto& dir) {
         dir.write_file("elsewhere", bytes);
         fs::create_symlink(dir.path() / "elsewhere", dir.path() / name);
       },
       false},
      {"another user's",
       [&](const auto& dir) {
         dir.write_file(name, bytes);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown((dir.path() / name).c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir directory;
    c.make(directory);
    const host::HeldDirectory held = test_support::held(directory.path());
    const std::optional<hand_off::ShownTable> taken = take_shown_table(held);
    EXPECT_EQ(taken.has_value(), c.is_taken);
    if (taken) {
      EXPECT_EQ(*taken, table);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory.path() / name)));
    EXPECT_EQ(take_shown_table(held), std::nullopt);
  }
}

}  // namespace
}  // namespace korva::wrapper
