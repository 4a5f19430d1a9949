// Reading files another program left: the text before the first 1Ah,
// within a bound, never through a link and only from a regular file; a
// file copied in blocks; a small file of this user's own, read once. A
// sparse file of a gigabyte shows that nothing is held whole.
#include "host/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using test_support::held;
using test_support::TempDir;

// A gigabyte, 1 << 30 = 1073741824 bytes, typed as 64 bits because make_sparse hands it on as a
// file size.
constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
// No multiple of 128: the bound falls between 7 * 128 = 896 and 8 * 128 = 1024, so a reader that
// goes by 128-byte blocks meets it inside a block.
constexpr std::size_t kBound = 1000;

// A file of `size` bytes that begins with `head` and holds nothing but a
// hole after it: it takes no room on the disk.
void make_sparse(const TempDir& directory, std::string_view name,
                 const std::string& head, std::uint64_t size) {
  // The file has to exist before resize_file can grow it. The added bytes read as zeros, never as
  // 1Ah, so only `head` can bring an end mark. A size equal to the length of `head` changes
  // nothing.
  directory.write_file(name, head);
  fs::resize_file(directory.path() / name, size);
}

TEST(ReadMarkedText, TakesTheTextBeforeTheFirstEndMarkWithinTheBound) {
  // One byte over the bound, so kLong.substr(1) is exactly kBound characters long.
  const std::string kLong(kBound + 1, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    // Where this is set the expected text is empty: none of the overlong text is handed back.
    bool is_too_long;
  };
  // The first literal is split after \x1A because c and d are hex digits and would be taken into
  // the escape. In the second case the file has 1000 + 1 + 1001 = 2002 bytes and still fits, since
  // the bound counts only the text before the mark.
  const Case kCases[] = {
      {"text and its end mark",
       "ab\r\n\x1A"
       "cd",
       "ab\r\n", false},
      {"up to the bound", kLong.substr(1) + "\x1A" + kLong, kLong.substr(1),
       false},
      {"up to the bound, no end mark", kLong.substr(1), kLong.substr(1), false},
      {"one byte over the bound", kLong, "", true},
      {"an empty file", "", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir directory;
    directory.write_file("F", c.bytes);
    const OrSystemError<MarkedText> read =
        read_marked_text(held(directory.path()), "F", kBound);
    ASSERT_TRUE(std::holds_alternative<MarkedText>(read));
    EXPECT_EQ(std::get<MarkedText>(read).text, c.text);
    EXPECT_EQ(std::get<MarkedText>(read).is_too_long, c.is_too_long);
  }
}

TEST(ReadMarkedText, RefusesWhatIsNoRegularFileAndNeverFollowsALink) {
  TempDir directory;
  directory.write_file("text", "ls\r\n");
  const fs::path path = directory.path() / "F";
  struct Case {
    const char* what;
    // Returns void because ASSERT_EQ, used for the FIFO, can only leave a function that returns
    // nothing.
    std::function<void()> make;
    SystemError failure;
  };
  // The link's target is a readable regular file beside it, so a reader that followed the link
  // would succeed instead of giving ELOOP. Each refusal is reported at the open step, before any
  // read.
  const Case kCases[] = {
      {"a link to a file",
       [&] { fs::create_symlink("text", path); },
       {kOpenStep, ELOOP}},
      {"a directory", [&] { fs::create_directory(path); }, {kOpenStep, EINVAL}},
      // Opened as it is, a FIFO would hang the reader until someone writes.
      {"a FIFO",
       [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       {kOpenStep, EINVAL}},
      {"nothing", [] {}, {kOpenStep, ENOENT}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    c.make();
    const OrSystemError<MarkedText> read =
        read_marked_text(held(directory.path()), "F", kBound);
    ASSERT_TRUE(std::holds_alternative<SystemError>(read));
    EXPECT_EQ(std::get<SystemError>(read), c.failure);
    // The cases share one directory and the name F, so each must clear it for the next. remove
    // takes away the link itself and leaves "text" alone, and a name that is not there is no
    // error.
    fs::remove(path);
  }
}

TEST(ReadMarkedText, LooksAtOneBlockOfAGigabyteFileBehindItsEndMark) {
  TempDir directory;
  make_sparse(directory, "F", "Help\r\n\x1A", kGigabyte);
  const OrSystemError<MarkedText> read =
      read_marked_text(held(directory.path()), "F", kBound);
  ASSERT_TRUE(std::holds_alternative<MarkedText>(read));
  EXPECT_EQ(std::get<MarkedText>(read).text, "Help\r\n");
  // The mark is at offset 6, so the first 128 bytes are enough to find it.
  EXPECT_LE(std::get<MarkedText>(read).bytes_read, 128U);
}

TEST(ReadMarkedText, StopsAtTheBoundInAGigabyteFileWithoutAnEndMark) {
  TempDir directory;
  make_sparse(directory, "F", "ls\r\n", kGigabyte);
  const OrSystemError<MarkedText> read =
      read_marked_text(held(directory.path()), "F", kBound);
  ASSERT_TRUE(std::holds_alternative<MarkedText>(read));
  EXPECT_TRUE(std::get<MarkedText>(read).is_too_long);
  // At most 1000 + 128 = 1128 bytes: the block in which the bound is passed may be read to its
  // end, but nothing after it.
  EXPECT_LE(std::get<MarkedText>(read).bytes_read, kBound + 128U);
}

TEST(CopyMarkedText, CopiesInBlocksUpToTheFirstEndMark) {
  struct Case {
    const char* name;
    std::string head;
    std::uint64_t size;
    std::size_t shown;  // bytes that reach the sink
  };
  const std::string kMegabyte(1 << 20, 'h');
  // In the first case the size is the text plus 5, one mark and the four bytes of "tail", so the
  // resize adds no hole. The gigabyte case shows 6 bytes, the text without its mark.
  const Case kCases[] = {
      {"a megabyte of text and its end mark", kMegabyte + "\x1A" + "tail",
       kMegabyte.size() + 5, kMegabyte.size()},
      {"a gigabyte behind a short text", "Help\r\n\x1A", kGigabyte, 6},
      {"no end mark", "abc", 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    make_sparse(directory, "KORVA.HLP", c.head, c.size);
    std::string shown;
    // The largest piece the sink was given; a copy handed over in one call would make it the size
    // of the whole text.
    std::size_t largest = 0;
    EXPECT_EQ(copy_marked_text(held(directory.path()), "KORVA.HLP",
                               [&](std::string_view bytes) {
                                 shown += bytes;
                                 largest = std::max(largest, bytes.size());
                               }),
              std::nullopt);
    EXPECT_EQ(shown, c.head.substr(0, c.shown));
    EXPECT_LE(largest, kCopyBlockSize);
  }
}

TEST(CopyMarkedText, ShowsNothingOfWhatIsNoRegularFile) {
  TempDir directory;
  ASSERT_EQ(mkfifo((directory.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(directory.path() / "sub");
  struct Case {
    const char* name;
    SystemError failure;
  };
  const Case kCases[] = {
      {"fifo", {kOpenStep, EINVAL}},
      {"sub", {kOpenStep, EINVAL}},
      {"missing", {kOpenStep, ENOENT}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set by any call of the sink, even one with no bytes, so a refused file must not reach it at
    // all.
    bool was_called = false;
    EXPECT_EQ(copy_marked_text(held(directory.path()), c.name,
                               [&](std::string_view) { was_called = true; }),
              c.failure);
    EXPECT_FALSE(was_called);
  }
}

// Read once and removed, and only from a regular file of this user's own
// within the size given.
TEST(TakeOwnFile, IsTakenOnceAndOnlyAsASmallFileOfThisUsersOwn) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    // No value where the file is refused or is not there.
    std::optional<std::string> taken;
  };
  // The 16 bytes are also the size limit passed below: 16 are taken, 17 refused.
  const std::string kMost(16, 't');
  const Case kCases[] = {
      {"the file", [&](const auto& dir) { dir.write_file("T", kMost); }, kMost},
      {"none", [](const auto&) {}, std::nullopt},
      {"a byte more",
       [&](const auto& dir) { dir.write_file("T", kMost + "x"); },
       std::nullopt},
      {"a link to a file",
       [&](const auto& dir) {
         // The target is within the size and made by this user, so being a link is the only reason
         // left to refuse it.
         dir.write_file("elsewhere", kMost);
         fs::create_symlink(dir.path() / "elsewhere", dir.path() / "T");
       },
       std::nullopt},
      {"another user's",
       [&](const auto& dir) {
         dir.write_file("T", kMost);
         // Only root can give the file away. For another user it stays their own, and the case
         // then expects it to be taken.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown((dir.path() / "T").c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0 ? std::optional<std::string>(kMost) : std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir directory;
    c.make(directory);
    const HeldDirectory directory_held = held(directory.path());
    EXPECT_EQ(take_own_file(directory_held, "T", kMost.size()), c.taken);
    // symlink_status looks at the name itself, not at a link's target. The name must be gone after
    // a refusal too, not only after a file was taken.
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory.path() / "T")));
    // The second call finds nothing under the name, whatever the first one returned.
    EXPECT_EQ(take_own_file(directory_held, "T", kMost.size()), std::nullopt);
  }
}

}  // namespace
}  // namespace korva::host
