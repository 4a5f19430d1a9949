// The unit table and files by name, the two ends of a run (EXIT and the
// run-time error report) and the integer-value rule for numeric arguments.
#include "services/units.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "hand_off/hand_off_contract.h"
#include "pc/control_bytes.h"

namespace korva::services {
namespace {

using pc::kCarriageReturn;

constexpr Byte kNul = 0x00;
constexpr Byte kDot = '.';
constexpr Byte kColon = ':';
constexpr Byte kCaseBit = 0x20;
constexpr Number kIntegerLimit = 100000;  // six digits before the point
constexpr int kFirstDiskUnit = 2;
constexpr std::string_view kRoutineName = "MAIN  ";

// "A" (41h) to "z" (7Ah) lose bit 5, which upper-cases the letters.
Byte upper_cased(Byte byte) {
  return byte >= 'A' && byte <= 'z' ? byte & ~kCaseBit : byte;
}

// Reads a name; its end reads as NUL, which ends every field.
class NameReader {
 public:
  explicit NameReader(NameText name) : name_(name) {}
  Byte peek(std::size_t ahead = 0) const {
    return position_ + ahead < name_.size() ? name_[position_ + ahead] : kNul;
  }
  void skip(std::size_t count = 1) { position_ += count; }

  // Fills one field: a blank, CR or NUL ends it where it stands, a "." ends
  // it and is consumed. Returns how many characters were stored.
  template <std::size_t N>
  std::size_t fill(std::array<Byte, N>& field) {
    field.fill(' ');
    std::size_t stored = 0;
    while (stored < N) {
      const Byte byte = peek();
      if (byte == ' ' || byte == kCarriageReturn || byte == kNul) {
        break;
      }
      skip();
      if (byte == kDot) {
        break;
      }
      field[stored++] = upper_cased(byte);
    }
    return stored;
  }

 private:
  NameText name_;
  std::size_t position_ = 0;
};

// The unit number of OPEN, CLOSE, READ and WRITE.
int unit_number(RunState& run, Number unit) {
  const int number = integer_value(run, unit);
  if (number >= kUnitCount) {
    run_time_error(run, RunTimeError::kIllegalIoUnit);
  }
  return number;
}

// Finishes a disk file and detaches its unit. While a run-time error ends
// the run nothing more is written: a block that has not reached the file is
// dropped, so that a file is either complete or as it was.
void finish_and_detach(RunState& run, int number) {
  DiskUnit& unit = run.disk_units[number];
  if (!run.is_ending_on_error) {
    if (unit.was_read) {
      if (unit.is_unsaved) {
        write_unit_block(run, unit);
      }
    } else if (unit.was_written) {
      assert(unit.position < pc::kBlockSize);
      std::fill(unit.block.begin() + unit.position, unit.block.end(),
                pc::kEndOfFileMark);
      write_unit_block(run, unit);
    }
  }
  run.disk().close(unit.file);
  unit = DiskUnit{};
  run.unit_states[number] = UnitState::kClosed;
}

void put_text(pc::Console& console, std::string_view text) {
  for (char c : text) {
    console.put_byte(static_cast<Byte>(c));
  }
}

}  // namespace

NameText name_text(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

pc::FileName name_to_file_name(NameText name) {
  pc::FileName file_name;
  NameReader reader(name);
  if (reader.peek(1) == kColon) {
    file_name.drive = static_cast<Byte>(upper_cased(reader.peek()) - '@');
    reader.skip(2);
  }
  if (reader.fill(file_name.name) == file_name.name.size() &&
      reader.peek() == kDot) {
    reader.skip();
  }
  reader.fill(file_name.extension);
  return file_name;
}

void OPEN(RunState& run, Number unit, NameText name) {
  const int number = unit_number(run, unit);
  if (run.unit_states[number] != UnitState::kClosed) {
    run_time_error(run, RunTimeError::kUnitAlreadyOpen);
  }
  DiskUnit disk_unit;
  disk_unit.file_name = name_to_file_name(name);
  std::optional<pc::FileId> file = run.disk().open(disk_unit.file_name);
  if (!file) {
    file = run.disk().create(disk_unit.file_name);
  }
  if (!file) {
    run_time_error(run, RunTimeError::kDiskIsFull);
  }
  disk_unit.file = *file;
  run.disk_units[number] = disk_unit;
  run.unit_states[number] = UnitState::kDiskFile;
}

void CLOSE(RunState& run, Number unit) {
  const int number = unit_number(run, unit);
  switch (run.unit_states[number]) {
    case UnitState::kClosed:
      run_time_error(run, RunTimeError::kUnitNotOpen);
    case UnitState::kConsole:
      run_time_error(run, RunTimeError::kIllegalIoUnit);
    case UnitState::kDiskFile:
      finish_and_detach(run, number);
      return;
  }
}

void DELETE(RunState& run, NameText name) {
  // A missing file is passed over in silence.
  run.disk().remove(name_to_file_name(name));
}

RunEnded EXIT(RunState& run) {
  close_all(run);
  return RunEnded{hand_off::kExitDone};
}

void close_all(RunState& run) {
  for (int number = kFirstDiskUnit; number < kUnitCount; ++number) {
    if (run.unit_states[number] == UnitState::kDiskFile) {
      finish_and_detach(run, number);
    }
  }
}

void run_time_error(RunState& run, RunTimeError error) {
  run.is_ending_on_error = true;
  close_all(run);
  pc::Console& console = run.console();
  constexpr std::string_view kGap = "\r\n\r\n";
  put_text(console, kGap);
  put_text(console, "Runtime error: ");
  put_text(console, hand_off::run_time_error_message(error));
  put_text(console, kGap);
  put_text(console, "Pgm was executing line ???? in routine ");
  put_text(console, kRoutineName);
  put_text(console, kGap);
  throw RunEnded{hand_off::kExitStopped};
}

int integer_value(RunState& run, Number value) {
  // Written so that a NaN fails the test as well.
  if (!(value == 0 || (value >= 1 && value < kIntegerLimit))) {
    run_time_error(run, RunTimeError::kConvertFloatToInteger);
  }
  return static_cast<int>(std::trunc(value));
}

int attached_unit(RunState& run, Number unit) {
  const int number = unit_number(run, unit);
  if (run.unit_states[number] == UnitState::kClosed) {
    run_time_error(run, RunTimeError::kUnitNotOpen);
  }
  return number;
}

void write_unit_block(RunState& run, DiskUnit& unit) {
  if (run.disk().write_block(unit.file, unit.block_index, unit.block) !=
      pc::DiskStatus::kOk) {
    run_time_error(run, RunTimeError::kDiskIsFull);
  }
  unit.is_unsaved = false;
}

}  // namespace korva::services
