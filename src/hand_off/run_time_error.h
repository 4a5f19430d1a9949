// The run-time errors that stop the menu: the number of each and the message
// of the report the menu writes before it ends with kExitStopped. korva names
// the same messages when it tells why the menu would stop on an entry file,
// so both take them from here.
#pragma once

#include <string_view>

namespace korva::hand_off {

enum class RunTimeError {
  kConvertFloatToInteger = 2,
  // A call with the wrong number of arguments, which no caller of the
  // services can make; its message stays with the others.
  kArgumentCount = 3,
  kIllegalIoUnit = 12,
  kUnitAlreadyOpen = 13,
  kDiskIsFull = 14,
  kUnitNotOpen = 15,
  kLineLengthExceeded = 17,
  kIllegalFormatStatement = 18,
  kInputOutputError = 19,
  kConsoleAbort = 23,
};

// The report's message for `error` ("INPUT/OUTPUT ERROR", ...).
std::string_view run_time_error_message(RunTimeError error);

}  // namespace korva::hand_off
