// A file's bytes through a window: the next block read when the last one is
// used up, the end at the first 1Ah or where the disk has no data left.
#include "hand_off/text_file_reading.h"

namespace korva::hand_off {

void move_to_next_block(FileWindow& window) {
  ++window.block_index;
  window.position = 0;
  window.is_block_started = false;
  window.block.fill(pc::kEndOfFileMark);
}

std::optional<Byte> take_byte(pc::Disk& disk, FileWindow& window) {
  if (window.is_end_reached) {
    return std::nullopt;
  }
  if (window.position == pc::kBlockSize) {
    move_to_next_block(window);
  }
  if (!window.is_block_started) {
    if (disk.read_block(window.file, window.block_index, window.block) ==
        pc::ReadStatus::kEndOfFile) {
      window.is_end_reached = true;
      return std::nullopt;
    }
    window.is_block_started = true;
  }
  const Byte byte = window.block[window.position++];
  window.was_read = true;
  if (byte == pc::kEndOfFileMark) {
    // The mark stays where it is; the position stands on it.
    --window.position;
    window.is_end_reached = true;
    return std::nullopt;
  }
  return byte;
}

}  // namespace korva::hand_off
