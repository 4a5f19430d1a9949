// The disk unit's byte stream: the block buffer moves on through the file,
// saved first when it holds bytes that the file lacks.
#include "services/disk_unit_stream.h"

#include "pc/control_bytes.h"
#include "services/units.h"

namespace korva::services {
namespace {

using pc::kBlockSize;

// Moves a disk unit's buffer on to the next block of the file, saving the
// buffer first if it holds bytes that the file lacks.
void advance_block(RunState& run, DiskUnit& unit) {
  if (unit.is_unsaved) {
    write_unit_block(run, unit);
  }
  hand_off::move_to_next_block(unit);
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
  // The reading moves the window on by itself; what was written into the
  // buffer reaches the file first.
  if (!unit.is_end_reached && unit.position == kBlockSize && unit.is_unsaved) {
    write_unit_block(run, unit);
  }
  return hand_off::take_byte(run.disk(), unit);
}

}  // namespace korva::services
