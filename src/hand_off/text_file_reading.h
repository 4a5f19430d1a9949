// How the menu reads a text file, for every reader of the menu's files: the
// services' READ of a disk unit, with which the menu loads its entries and
// reads a command back, and korva's reading of the entry files for --list,
// --check, --run and the round trip. The bytes come block after block
// through the disk from the file's start, and the first 1Ah or the end of
// the data ends the file; a record ends at CR, LF is passed over wherever it
// stands, and a record holds at most kRecordLimit characters. The end of the
// file before a record's CR, and one character too many, stop the menu with
// the run-time errors named here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hand_off/run_time_error.h"
#include "pc/control_bytes.h"
#include "pc/disk.h"

namespace korva::hand_off {

using pc::Byte;

// The most characters a record read from a file may hold before its CR.
inline constexpr std::size_t kRecordLimit = 250;

// Where a reader stands in a file: the block it holds and the byte it takes
// next. The services' disk unit is one (and writes through the same block);
// korva's reading of an entry file has one of its own.
struct FileWindow {
  pc::FileId file = 0;
  std::uint32_t block_index = 0;  // place of the block buffer in the file
  pc::Block block{};
  std::size_t position = 0;  // next byte to take or fill, 0 to 128
  bool is_end_reached = false;
  bool is_block_started = false;  // the buffer holds block `block_index`
  bool was_read = false;          // a byte was taken, the closing 1Ah too
};

// Moves the window on to the next block of the file; its buffer reads as
// 1Ah until the block is read or filled.
void move_to_next_block(FileWindow& window);

// The next byte of the file through the window: nothing at the first 1Ah
// (the position stays on it) or where the disk has no data left, and on
// every later call. A window at its block's end moves on first; a writer
// saves the block before that.
std::optional<Byte> take_byte(pc::Disk& disk, FileWindow& window);

// The bytes take_byte would give next without a block to read: the rest of
// the buffer from the position, 1Ah included (where take_byte would stop);
// empty where it would read a block or has met the end.
inline std::span<const Byte> buffered_bytes(const FileWindow& window) {
  if (window.is_end_reached || !window.is_block_started) {
    return {};
  }
  return std::span<const Byte>(window.block).subspan(window.position);
}

// Takes the first `count` of buffered_bytes(window), none of them 1Ah, as
// that many calls of take_byte would.
inline void skip_buffered_bytes(FileWindow& window, std::size_t count) {
  if (count > 0) {
    window.position += count;
    window.was_read = true;
  }
}

// How the reading of one record ended.
struct RecordRead {
  std::size_t length = 0;  // characters stored
  // Nothing where its CR ended it; else the error the menu stops with: the
  // file ended first, or a character came past kRecordLimit.
  std::optional<RunTimeError> stop;
};

// The default for read_record's `on_line_feed`.
struct IgnoreLineFeeds {
  void operator()(std::size_t /*stored*/) const {}
};

// Reads the next record of a file into `record`, from its first position
// on; the positions behind the record keep what they held. `bytes` gives the
// file's bytes: buffered() those at hand, skip(n) to take n of them, and
// take() for the next byte, nothing at the end (a FileWindow's, through the
// functions above). `on_line_feed(stored)` is told of each LF passed over,
// with the characters stored before it, for a reader that counts lines.
template <typename Bytes, typename OnLineFeed = IgnoreLineFeeds>
RecordRead read_record(Bytes& bytes, std::span<Byte, kRecordLimit> record,
                       OnLineFeed on_line_feed = {}) {
  std::size_t stored = 0;
  for (;;) {
    // The record's plain bytes at hand in one pass; a CR, the 1Ah, a byte
    // past the limit and a block to read go the byte-wise way below.
    const std::span<const Byte> buffered = bytes.buffered();
    std::size_t used = 0;
    for (; used < buffered.size(); ++used) {
      const Byte byte = buffered[used];
      // Above 1Ah only plain characters: CR, LF and 1Ah lie below.
      if (byte > pc::kEndOfFileMark && stored < kRecordLimit) {
        record[stored++] = byte;
        continue;
      }
      if (byte == pc::kCarriageReturn || byte == pc::kEndOfFileMark) {
        break;
      }
      if (byte == pc::kLineFeed) {
        on_line_feed(stored);
        continue;
      }
      if (stored == kRecordLimit) {
        break;
      }
      record[stored++] = byte;
    }
    bytes.skip(used);
    const std::optional<Byte> byte = bytes.take();
    if (!byte) {
      return {stored, RunTimeError::kInputOutputError};
    }
    if (*byte == pc::kLineFeed) {
      on_line_feed(stored);
      continue;
    }
    if (*byte == pc::kCarriageReturn) {
      return {stored, std::nullopt};
    }
    if (stored == kRecordLimit) {
      return {stored, RunTimeError::kLineLengthExceeded};
    }
    record[stored++] = *byte;
  }
}

// A file's bytes through a window of its own, for a reader that only
// reads: what read_record takes.
class FileBytes {
 public:
  FileBytes(pc::Disk& disk, pc::FileId file) : disk_(disk) {
    window_.file = file;
  }

  std::span<const Byte> buffered() const { return buffered_bytes(window_); }
  void skip(std::size_t count) { skip_buffered_bytes(window_, count); }
  std::optional<Byte> take() { return take_byte(disk_, window_); }

  const FileWindow& window() const { return window_; }

 private:
  pc::Disk& disk_;
  FileWindow window_;
};

}  // namespace korva::hand_off
