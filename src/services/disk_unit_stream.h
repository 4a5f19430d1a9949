// A disk unit's file as a stream of bytes: its 128-byte block buffer filled
// and saved a block at a time, or read a block at a time up to the first 1Ah
// by the menu's reading rules (hand_off/text_file_reading.h), the block
// saved first where it holds bytes that the file lacks. Knows nothing of
// records or layouts.
#pragma once

#include <optional>
#include <span>

#include "services/run_state.h"

namespace korva::services {

// Puts one byte at the unit's position; a full buffer is saved and the next
// block begins (a refused write ends the run with "DISK IS FULL").
void put_file_byte(RunState& run, DiskUnit& unit, Byte byte);

// The next byte of the unit's file; nothing at its end (the first 1Ah, or no
// data left), and nothing on every later call until the unit is closed.
std::optional<Byte> take_file_byte(RunState& run, DiskUnit& unit);

// The unit's bytes as the reading rules take a record's from them: those at
// hand in its buffer, and the next through take_file_byte.
class UnitBytes {
 public:
  UnitBytes(RunState& run, DiskUnit& unit) : run_(run), unit_(unit) {}

  std::span<const Byte> buffered() const {
    return hand_off::buffered_bytes(unit_);
  }
  void skip(std::size_t count) { hand_off::skip_buffered_bytes(unit_, count); }
  std::optional<Byte> take() { return take_file_byte(run_, unit_); }

 private:
  RunState& run_;
  DiskUnit& unit_;
};

}  // namespace korva::services
