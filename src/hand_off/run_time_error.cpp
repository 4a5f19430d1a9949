// The report's messages by error number.
#include "hand_off/run_time_error.h"

#include <cassert>

#include "hand_off/text_file_reading.h"

namespace korva::hand_off {
namespace {

// Pairs each run-time error with its report text and finds the text by a linear search on the
// error's value.
struct ErrorMessage {
  RunTimeError error;
  std::string_view message;
};

// Error 17's message names the record limit.
static_assert(kRecordLimit == 250);

// The error numbers run from 2 to 23 with gaps, so a row is found by its error, not by its
// position; a new enumerator needs a row here too.
constexpr ErrorMessage kErrorMessages[] = {
    {RunTimeError::kConvertFloatToInteger, "CONVERT FLOAT TO INTEGER"},
    {RunTimeError::kArgumentCount, "ARGUMENT COUNT"},
    {RunTimeError::kIllegalIoUnit, "ILLEGAL I/O UNIT"},
    {RunTimeError::kUnitAlreadyOpen, "UNIT ALREADY OPEN"},
    {RunTimeError::kDiskIsFull, "DISK IS FULL"},
    {RunTimeError::kUnitNotOpen, "UNIT NOT OPEN"},
    {RunTimeError::kLineLengthExceeded, "LINE LENGTH EXCEEDS 250 CHARACTERS"},
    {RunTimeError::kIllegalFormatStatement, "ILLEGAL FORMAT STATEMENT"},
    {RunTimeError::kInputOutputError, "INPUT/OUTPUT ERROR"},
    {RunTimeError::kConsoleAbort, "CONSOLE ABORT"},
};

}  // namespace

std::string_view run_time_error_message(RunTimeError error) {
  for (const ErrorMessage& entry : kErrorMessages) {
    if (entry.error == error) {
      return entry.message;
    }
  }
  // Reached only by a value that has no row; where NDEBUG removes the assert, the caller gets an
  // empty view.
  assert(false && "every error has a message");
  return {};
}

}  // namespace korva::hand_off
