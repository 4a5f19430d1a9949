// Screen and keyboard operations the program calls directly (CLRSCR,
// CURSOR, GETKEY, GETBYTE) and the two keyboard primitives beneath them, the
// key reader and the waiting-key test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "services/run_state.h"
#include "services/values.h"

namespace korva::services {

// A key's code as the program sees it: bit 7 cleared.
constexpr Byte kLowSevenBits = 0x7F;

// Blanks the whole screen, attribute 07h; the cursor does not move.
void CLRSCR(RunState& run);

// Stores the current row and column into oldrow and oldcolumn, then moves the
// cursor to (row, column). The old position is stored first, so a call that
// names the same variable as row and oldrow keeps the current row.
void CURSOR(RunState& run, const Number& row, const Number& column,
            Number& oldrow, Number& oldcolumn);

// Reads a key and stores its code, bit 7 cleared, as the first character of
// `variable`; the other five characters keep what they held.
void GETKEY(RunState& run, Word& variable);

// out := the code of character k of `variable`, k = 0 for the first.
void GETBYTE(RunState& run, Number& out, const Word& variable, const Number& k);

// One key byte, waiting as long as it takes; the 00h of an extended key is
// skipped while waiting, so an extended key gives its scan code alone. A
// character typed beyond ASCII gives its code page 437 byte; one that code
// page 437 lacks is passed over, as if never typed.
Byte read_key(RunState& run);

// As read_key, for the line editor: says where the byte comes from, and
// gives a refused character too, which read_key passes over.
pc::KeyByte read_line_key(RunState& run);

// True if a byte is waiting (kept as the pending key); never waits. A
// refused character is taken and passed over: it is no waiting key.
bool has_waiting_key(RunState& run);

// Waits up to `milliseconds` of the console's clock for a key byte; true
// when one is waiting (kept as the pending key), false when the time ran
// out first.
bool wait_for_key_within(RunState& run, std::int64_t milliseconds);

// While it lives, the console knows the keys of `codes` as the ones that
// leave the program where it waits, and `words` as what tells a user so
// (Console::set_leaving_keys). Afterwards no key leaves.
class LeavingKeys {
 public:
  LeavingKeys(RunState& run, std::span<const Byte> codes,
              std::string_view words);
  ~LeavingKeys();
  LeavingKeys(const LeavingKeys&) = delete;
  LeavingKeys& operator=(const LeavingKeys&) = delete;

 private:
  pc::Console& console_;
};

}  // namespace korva::services
