// The disk unit's byte stream: the block buffer moves on through the file,
// saved first when it holds bytes that the file lacks.
#include "services/disk_unit_stream.h"

#include "pc/control_bytes.h"
#include "services/units.h"

namespace korva::services {
namespace {

using pc::kBlockSize;
using pc::kEndOfFileMark;

// Moves a disk unit's buffer on to the next block of the file, saving the
// buffer first if it holds bytes that the file lacks.
void advance_block(RunState& run, DiskUnit& unit) {
  if (unit.is_unsaved) {
    write_unit_block(run, unit);
  }
  ++unit.block_index;
  unit.position = 0;
  unit.is_block_started = false;
  unit.block.fill(kEndOfFileMark);
}

}  // namespace

void put_file_byte(RunState& run, DiskUnit& unit, Byte byte) {
  if (unit.position == kBlockSize) {
    advance_block(run, unit);
  }
  unit.block[unit.position++] = byte;
  unit.is_block_started = true;
  unit.was_written = true;
  unit.is_unsaved = true;
  if (unit.position == kBlockSize) {
    advance_block(run, unit);
  }
}

std::optional<Byte> take_file_byte(RunState& run, DiskUnit& unit) {
  if (unit.is_end_reached) {
    return std::nullopt;
  }
  if (unit.position == kBlockSize) {
    advance_block(run, unit);
  }
  if (!unit.is_block_started) {
    if (run.disk().read_block(unit.file, unit.block_index, unit.block) ==
        pc::ReadStatus::kEndOfFile) {
      unit.is_end_reached = true;
      return std::nullopt;
    }
    unit.is_block_started = true;
  }
  const Byte byte = unit.block[unit.position++];
  unit.was_read = true;
  if (byte == kEndOfFileMark) {
    // The mark stays where it is; the position stands on it.
    --unit.position;
    unit.is_end_reached = true;
    return std::nullopt;
  }
  return byte;
}

std::span<const Byte> buffered_file_bytes(const DiskUnit& unit) {
  if (unit.is_end_reached || !unit.is_block_started) {
    return {};
  }
  return std::span<const Byte>(unit.block).subspan(unit.position);
}

void skip_buffered_file_bytes(DiskUnit& unit, std::size_t count) {
  if (count > 0) {
    unit.position += count;
    unit.was_read = true;
  }
}

}  // namespace korva::services
