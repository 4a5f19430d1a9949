// Units, files and the end of a run: the unit table, names to file control
// blocks, OPEN, CLOSE, DELETE, EXIT, close-all and the run-time error report.
#pragma once

#include <span>
#include <string_view>

#include "hand_off/run_time_error.h"
#include "pc/disk.h"
#include "services/run_state.h"
#include "services/values.h"

namespace korva::services {

// The run-time errors by number, and their messages, as korva knows them
// too.
using hand_off::RunTimeError;

// A name argument: its characters from the first on, until the name rules
// stop; the end of the span reads as NUL. Pass a LETTER word with the rest
// of its table behind it, or a text constant.
using NameText = std::span<const Byte>;
NameText name_text(std::string_view text);

// The file control block for a name: drive, 8 + 3 upper-case characters.
pc::FileName name_to_file_name(NameText name);

void OPEN(RunState& run, Number unit, NameText name);
void CLOSE(RunState& run, Number unit);
void DELETE(RunState& run, NameText name);
// Finishes every file and gives the end of the run, which the caller
// returns as it is: a run left by its own choice ends by returning, not by
// unwinding (a first throw costs more than the whole Exit action).
[[nodiscard]] RunEnded EXIT(RunState& run);

// Finishes and detaches every unit from 2 to 7.
void close_all(RunState& run);

// The run-time error report, then the end of the run with exit code 255.
[[noreturn]] void run_time_error(RunState& run, RunTimeError error);

// The integer value of a numeric argument (whole-number part); anything
// else ends the run with "CONVERT FLOAT TO INTEGER".
int integer_value(RunState& run, Number value);

// The unit that a READ or WRITE names, checked: "ILLEGAL I/O UNIT" for 8 or
// more, "UNIT NOT OPEN" for a closed unit.
int attached_unit(RunState& run, Number unit);

// Writes a disk unit's block buffer at its place in the file; a refused
// write ends the run with "DISK IS FULL".
void write_unit_block(RunState& run, DiskUnit& unit);

}  // namespace korva::services
