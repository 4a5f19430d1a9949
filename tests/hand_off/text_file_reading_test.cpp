// The one reader of the menu's text files, below both the services' READ and
// korva's reading of the entry files: the records a file gives and the error
// the menu stops with, across blocks and at the end of the data; and the
// report's message for each error number.
#include "hand_off/text_file_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_disk.h"

namespace korva::hand_off {
namespace {

using namespace std::string_literals;

// The records of `bytes` read one after another up to the first stop, the
// stop (nothing where three records read), and the stored characters
// before each LF passed over, record by record.
struct Reading {
  std::vector<std::string> records;
  std::optional<RunTimeError> stop;
  std::string cut_short;  // what the stopped record had stored
  // One list for each record begun, the stopped one too, so after a stop there is one list more
  // than there are records.
  std::vector<std::vector<std::size_t>> line_feeds;
};

Reading read_file(const std::string& bytes) {
  pc::MemoryDisk disk;
  disk.files["A"] = std::vector<pc::Byte>(bytes.begin(), bytes.end());
  // One FileBytes serves all the reads: each record starts where the last one ended, in the middle
  // of a block if need be.
  FileBytes file(disk, *disk.open(pc::file_name("A")));
  Reading reading;
  // Three records are enough: a file that holds three ends the loop with no stop, as the end of
  // its data is never asked for.
  for (int n = 0; n < 3; ++n) {
    std::array<pc::Byte, kRecordLimit> record{};
    // The reference holds only until the next emplace_back may move the lists; the callback that
    // uses it is done by then.
    std::vector<std::size_t>& line_feeds = reading.line_feeds.emplace_back();
    const RecordRead read = read_record(file, record, [&](std::size_t stored) {
      line_feeds.push_back(stored);
    });
    // The length, not a NUL, bounds the text, so NULs that were read stay in it and the array's
    // unused rest stays out.
    const std::string text(
        record.begin(),
        record.begin() + static_cast<std::ptrdiff_t>(read.length));
    if (read.stop) {
      reading.stop = read.stop;
      reading.cut_short = text;
      break;
    }
    reading.records.push_back(text);
  }
  return reading;
}

TEST(ReadRecord, TakesRecordsByTheMenusRules) {
  const std::string k250(250, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;
    std::optional<RunTimeError> stop;
    std::string cut_short;
  };
  // The usual stop of a file with fewer than three records: "a\r\nbc" gives "a", then the second
  // read stores "bc" and meets the end before a CR.
  const auto kIo = RunTimeError::kInputOutputError;
  // A block is 128 bytes. In the boundary case 120 a's, CR and LF take 122, so six b's stand in
  // the first block and 14 in the next. In the whole-block case 126 a's, CR and LF fill the block
  // exactly, and the next read must find the end without a byte of a second block.
  const Case kCases[] = {
      {"CR LF",
       "Data\r\nDB.EXE\r\nthird\r\n",
       {"Data", "DB.EXE", "third"},
       std::nullopt,
       ""},
      {"CR alone", "a\rb\rc\r", {"a", "b", "c"}, std::nullopt, ""},
      {"LF is passed over wherever it stands",
       "\na\nb\r\n\nc\r\r",
       {"ab", "c", ""},
       std::nullopt,
       ""},
      {"a lone LF ends nothing: the file ends first", "a\nb\n", {}, kIo, "ab"},
      {"an empty file", "", {}, kIo, ""},
      {"the end of the data before the CR", "a\r\nbc", {"a"}, kIo, "bc"},
      {"the first 1Ah ends the file",
       "a\r\x1A"
       "b\r\nc\r\n",
       {"a"},
       kIo,
       ""},
      {"a 1Ah inside a record", "ab\x1A\r\n", {}, kIo, "ab"},
      {"tab, NUL and other control bytes stay characters",
       "a\tb\0c\x1B\x7F\r"s,
       {"a\tb\0c\x1B\x7F"s},
       kIo,
       ""},
      {"250 characters are accepted",
       k250 + "\r" + k250 + "\r",
       {k250, k250},
       kIo,
       ""},
      {"the 251st ends the record",
       k250 + "y\r",
       {},
       RunTimeError::kLineLengthExceeded,
       k250},
      {"an LF behind the 250th does not count", k250 + "\n\r", {k250}, kIo, ""},
      {"a record across the block boundary",
       std::string(120, 'a') + "\r\n" + std::string(20, 'b') + "\r\n",
       {std::string(120, 'a'), std::string(20, 'b')},
       kIo,
       ""},
      {"a whole block, then the end of the data",
       std::string(126, 'a') + "\r\n",
       {std::string(126, 'a')},
       kIo,
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Reading reading = read_file(c.bytes);
    EXPECT_EQ(reading.records, c.records);
    EXPECT_EQ(reading.stop, c.stop);
    EXPECT_EQ(reading.cut_short, c.cut_short);
  }
}

// An LF behind a CR belongs to the record that follows: the one after "ab" is told to "cd" with 0
// stored. The 130 counts the record's own characters, though the e's run over a block boundary.
TEST(ReadRecord, TellsOfEachLineFeedWithTheCharactersStoredBeforeIt) {
  const Reading reading =
      read_file("\nab\n\r\ncd\r" + std::string(130, 'e') + "\n\r");
  const std::vector<std::vector<std::size_t>> expected = {{0, 2}, {0}, {130}};
  EXPECT_EQ(reading.line_feeds, expected);
}

TEST(TakeByte, TheEndStandsOnThe1AhAndStaysReached) {
  pc::MemoryDisk disk;
  disk.files["A"] = {'a', pc::kEndOfFileMark, 'b'};
  FileWindow window;
  window.file = *disk.open(pc::file_name("A"));
  EXPECT_FALSE(window.was_read);
  EXPECT_EQ(take_byte(disk, window), pc::Byte{'a'});
  EXPECT_TRUE(window.was_read);
  EXPECT_EQ(take_byte(disk, window), std::nullopt);
  // The position stays on the 1Ah, behind the one byte taken, and the 'b' after it is never given
  // out.
  EXPECT_EQ(window.position, 1u);
  EXPECT_TRUE(window.is_end_reached);
  EXPECT_TRUE(buffered_bytes(window).empty());
  // The new content has no 1Ah and is longer than a block, so only the end remembered in the
  // window can still give nothing.
  disk.files["A"] = std::vector<pc::Byte>(300, 'g');
  EXPECT_EQ(take_byte(disk, window), std::nullopt);
}

TEST(RunTimeError, EachNumberHasItsReportsMessage) {
  const std::pair<int, std::string_view> kMessages[] = {
      {2, "CONVERT FLOAT TO INTEGER"},
      {3, "ARGUMENT COUNT"},
      {12, "ILLEGAL I/O UNIT"},
      {13, "UNIT ALREADY OPEN"},
      {14, "DISK IS FULL"},
      {15, "UNIT NOT OPEN"},
      {17, "LINE LENGTH EXCEEDS 250 CHARACTERS"},
      {18, "ILLEGAL FORMAT STATEMENT"},
      {19, "INPUT/OUTPUT ERROR"},
      {23, "CONSOLE ABORT"},
  };
  for (const auto& [number, message] : kMessages) {
    // The cast from a plain number ties each message to the enumerator's value, so renumbering
    // RunTimeError fails here too.
    EXPECT_EQ(run_time_error_message(static_cast<RunTimeError>(number)),
              message)
        << number;
  }
}

}  // namespace
}  // namespace korva::hand_off
