// A disk unit's file as a stream of bytes: its 128-byte block buffer filled
// and saved a block at a time, or read a block at a time up to the first 1Ah.
// Knows nothing of records or layouts.
#pragma once

#include <optional>

#include "services/run_state.h"

namespace korva::services {

// Puts one byte at the unit's position; a full buffer is saved and the next
// block begins (a refused write ends the run with "DISK IS FULL").
void put_file_byte(RunState& run, DiskUnit& unit, Byte byte);

// The next byte of the unit's file; nothing at its end (the first 1Ah, or no
// data left), and nothing on every later call until the unit is closed.
std::optional<Byte> take_file_byte(RunState& run, DiskUnit& unit);

}  // namespace korva::services
