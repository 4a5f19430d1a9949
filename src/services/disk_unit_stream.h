// A disk unit's file as a stream of bytes: its 128-byte block buffer filled
// and saved a block at a time, or read a block at a time up to the first 1Ah.
// Knows nothing of records or layouts.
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

// The bytes take_file_byte would give next without a block to read: the
// rest of the buffer from the unit's position, 1Ah included (where
// take_file_byte would stop); empty where it would read a block or has met
// the end. For a reader that looks at a record's bytes a buffer at a time.
std::span<const Byte> buffered_file_bytes(const DiskUnit& unit);

// Takes the first `count` of buffered_file_bytes(unit), none of them 1Ah,
// as that many calls of take_file_byte would.
void skip_buffered_file_bytes(DiskUnit& unit, std::size_t count);

}  // namespace korva::services
