// Reading what the menu hands back: 0Z.BAT found by the menu's name rule,
// read only up to its first 1Ah and within the bound, never through a link
// and only as a regular file; TYPE's file copied in blocks. A sparse file of
// a gigabyte shows that nothing is held whole.
#include "wrapper/hand_off_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

TEST(ReadBatchFile, TakesTheTextBeforeTheFirstEndMarkWithinTheBound) {
  const std::string kLong(kBatchFileBound + 1, 'x');
  struct Case {
    const char* name;
    std::string file_name;
    std::string bytes;
    BatchFileStatus status;
    std::string text;
  };
  const Case kCases[] = {
      {"the help form", "0Z.BAT", kHelpForm, BatchFileStatus::kRead, kHelpText},
      {"a lower-case name, as the menu finds it", "0z.bat", kHelpForm,
       BatchFileStatus::kRead, kHelpText},
      {"text up to the bound", "0Z.BAT", kLong.substr(1) + "\x1A" + kLong,
       BatchFileStatus::kRead, kLong.substr(1)},
      {"text up to the bound, no end mark", "0Z.BAT", kLong.substr(1),
       BatchFileStatus::kRead, kLong.substr(1)},
      {"one byte over the bound", "0Z.BAT", kLong, BatchFileStatus::kTooLong,
       ""},
      {"no file", "OTHER", kHelpForm, BatchFileStatus::kMissing, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    directory.write_file(c.file_name, c.bytes);
    const BatchFile batch =
        read_batch_file(test_support::held(directory.path()));
    EXPECT_EQ(batch.status, c.status);
    EXPECT_EQ(batch.text, c.text);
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
    const BatchFile batch =
        read_batch_file(test_support::held(directory.path()));
    EXPECT_EQ(batch.status, BatchFileStatus::kNotRegular);
    EXPECT_EQ(batch.text, "");
    fs::remove(batch_path);
  }
}

TEST(ReadBatchFile, LooksAtOneBlockOfAGigabyteFileBehindAHelpForm) {
  // The help form writes over an older file and keeps its tail: a big old
  // 0Z.BAT is a state the menu leaves.
  test_support::TempDir directory;
  make_sparse(directory, "0Z.BAT", kHelpForm, kGigabyte);
  const BatchFile batch = read_batch_file(test_support::held(directory.path()));
  EXPECT_EQ(batch.status, BatchFileStatus::kRead);
  EXPECT_EQ(batch.text, kHelpText);
  EXPECT_LE(batch.bytes_read, hand_off::kBlockSize);
}

TEST(ReadBatchFile, StopsAtTheBoundInAGigabyteFileWithoutAnEndMark) {
  test_support::TempDir directory;
  make_sparse(directory, "0Z.BAT", "ls\r\n", kGigabyte);
  const BatchFile batch = read_batch_file(test_support::held(directory.path()));
  EXPECT_EQ(batch.status, BatchFileStatus::kTooLong);
  EXPECT_LE(batch.bytes_read, kBatchFileBound + hand_off::kBlockSize);
}

TEST(CopyTextFile, CopiesInBlocksUpToTheFirstEndMark) {
  struct Case {
    const char* name;
    std::string head;
    std::uint64_t size;
    std::size_t shown;  // bytes that reach the sink
  };
  const std::string kMegabyte(1 << 20, 'h');
  const Case kCases[] = {
      {"a megabyte of text and its end mark", kMegabyte + "\x1A" + "tail",
       kMegabyte.size() + 5, kMegabyte.size()},
      {"a gigabyte behind a short text", "Help\r\n\x1A", kGigabyte, 6},
      {"no end mark", "abc", 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir directory;
    make_sparse(directory, "KORVA.HLP", c.head, c.size);
    std::string shown;
    std::size_t largest = 0;
    EXPECT_TRUE(copy_text_file(test_support::held(directory.path()),
                               "KORVA.HLP", [&](std::string_view bytes) {
                                 shown += bytes;
                                 largest = std::max(largest, bytes.size());
                               }));
    EXPECT_EQ(shown, c.head.substr(0, c.shown));
    EXPECT_LE(largest, kCopyBlockSize);
  }
}

TEST(CopyTextFile, ShowsNothingOfWhatIsNoRegularFile) {
  test_support::TempDir directory;
  ASSERT_EQ(mkfifo((directory.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(directory.path() / "sub");
  for (const char* name : {"fifo", "sub", "missing"}) {
    SCOPED_TRACE(name);
    bool was_called = false;
    EXPECT_FALSE(copy_text_file(test_support::held(directory.path()), name,
                                [&](std::string_view) { was_called = true; }));
    EXPECT_FALSE(was_called);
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
