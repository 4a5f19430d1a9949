// The state of one run that the services own: the console and the disk, the
// unit table with each disk unit's block buffer and flags, the record buffer
// and the pending key. Passed by reference; there are no globals, so two runs
// in one process never share state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "hand_off/text_file_reading.h"
#include "pc/console.h"
#include "pc/disk.h"
#include "services/values.h"

namespace korva::services {

// The end of a run with its exit code. EXIT gives it to the caller, which
// returns it up to the program's entry point; the run-time error report
// throws it once every file is finished, and only the entry point catches
// it.
struct RunEnded {
  int exit_code;
};

enum class UnitState { kClosed, kConsole, kDiskFile };

// One disk unit: its file control block, and the window on its file (block
// buffer, position, end reached, block started, read flag) with the flags
// of its writing. The buffer is a window on block `block_index` of the file,
// read by the menu's reading rules.
struct DiskUnit : hand_off::FileWindow {
  pc::FileName file_name;
  bool was_written = false;
  bool is_unsaved = false;  // the buffer holds bytes not yet in the file
};

constexpr int kUnitCount = 8;
constexpr std::size_t kRecordBufferSize = hand_off::kRecordLimit;
// What the record buffer holds where no character was put, and what a text
// reads as past its end.
constexpr Byte kBlank = ' ';

class RunState {
 public:
  RunState(pc::Console& console, pc::Disk& disk)
      : console_(console), disk_(disk) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  pc::Console& console() { return console_; }
  pc::Disk& disk() { return disk_; }

  std::array<UnitState, kUnitCount> unit_states{
      UnitState::kConsole, UnitState::kConsole, UnitState::kClosed,
      UnitState::kClosed,  UnitState::kClosed,  UnitState::kClosed,
      UnitState::kClosed,  UnitState::kClosed};
  std::array<DiskUnit, kUnitCount> disk_units{};  // 0 and 1 unused

  // The record buffer: one record at a time, for every unit.
  std::array<Byte, kRecordBufferSize> record{};
  std::size_t record_length = 0;
  std::size_t read_position = 0;

  // The key reader's pending key (a byte the waiting-key test saw).
  std::optional<pc::KeyByte> pending_key;

  // Set once a run-time error is ending the run: finishing a file then adds
  // no 1Ah and drops its unsaved block, so a file is complete or as it was.
  bool is_ending_on_error = false;

 private:
  pc::Console& console_;
  pc::Disk& disk_;
};

}  // namespace korva::services
