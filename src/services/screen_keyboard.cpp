// CLRSCR, CURSOR, GETKEY, GETBYTE, the key reader and the waiting-key test,
// on the console's screen and keyboard.
#include "services/screen_keyboard.h"

#include "services/units.h"

namespace korva::services {
namespace {

constexpr int kLowEightBits = 0xFF;

}  // namespace

void CLRSCR(RunState& run) { run.console().blank_screen(); }

void CURSOR(RunState& run, const Number& row, const Number& column,
            Number& oldrow, Number& oldcolumn) {
  const pc::CursorPosition old = run.console().cursor();
  oldrow = old.row;
  oldcolumn = old.column;
  // Read only now: row may be the very variable that just took the old row.
  const int new_row = integer_value(run, row) & kLowEightBits;
  const int new_column = integer_value(run, column) & kLowEightBits;
  run.console().set_cursor({new_row, new_column});
}

void GETKEY(RunState& run, Word& variable) {
  variable[0] = read_key(run) & kLowSevenBits;
}

void GETBYTE(RunState& run, Number& out, const Word& variable,
             const Number& k) {
  const int index = integer_value(run, k);
  // Past the word's end a text reads as blanks, as text fields are padded.
  out = index < static_cast<int>(variable.size()) ? variable[index] : kBlank;
}

pc::KeyByte read_line_key(RunState& run) {
  if (run.pending_key) {
    const pc::KeyByte byte = *run.pending_key;
    run.pending_key.reset();
    return byte;
  }
  pc::Console& console = run.console();
  while (true) {
    if (const std::optional<pc::KeyByte> byte = console.take_waiting_key()) {
      // The 00h ahead of an extended key is passed over like no answer.
      if (byte->code != 0 || byte->source != pc::KeySource::kKeyboard) {
        return *byte;
      }
      continue;
    }
    if (console.has_ended()) {
      run_time_error(run, RunTimeError::kConsoleAbort);
    }
    console.wait_for_key();
  }
}

Byte read_key(RunState& run) {
  while (true) {
    const pc::KeyByte byte = read_line_key(run);
    if (byte.source != pc::KeySource::kRefusedCharacter) {
      return byte.code;
    }
  }
}

bool has_waiting_key(RunState& run) {
  do {
    run.pending_key = run.console().take_waiting_key();
  } while (run.pending_key &&
           run.pending_key->source == pc::KeySource::kRefusedCharacter);
  return run.pending_key.has_value();
}

bool wait_for_key_within(RunState& run, std::int64_t milliseconds) {
  if (run.pending_key) {
    return true;
  }
  pc::Console& console = run.console();
  const std::int64_t deadline = console.clock_ms() + milliseconds;
  while (true) {
    if (has_waiting_key(run)) {
      // The 00h ahead of an extended key is passed over, as the key reader
      // does: the key that came is its scan code, which follows. Kept, the
      // 00h would be read as a key of its own, and the writes that key
      // causes (blanking a notice) would take the scan code as type-ahead.
      if (run.pending_key->code != 0 ||
          run.pending_key->source != pc::KeySource::kKeyboard) {
        return true;
      }
      run.pending_key.reset();
      continue;
    }
    if (console.has_ended()) {
      run_time_error(run, RunTimeError::kConsoleAbort);
    }
    if (console.clock_ms() >= deadline) {
      return false;
    }
    console.wait_for_key_until(deadline);
  }
}

LeavingKeys::LeavingKeys(RunState& run, std::span<const Byte> codes,
                         std::string_view words)
    : console_(run.console()) {
  console_.set_leaving_keys(codes, words);
}

LeavingKeys::~LeavingKeys() { console_.set_leaving_keys({}, {}); }

}  // namespace korva::services
