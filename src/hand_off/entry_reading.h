// The entry files A to J read the way the menu reads them at start-up, for
// korva's own commands: what each entry holds, or why the menu would stop on
// it, in terms a person can mend. Files are found and read through the
// menu's own disk, and their records by the reading rules the menu's READ
// follows (text_file_reading.h), so the name rules, the blocks and the
// records are the menu's; nothing is created or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/run_time_error.h"
#include "pc/disk.h"

namespace korva::hand_off {

// What is wrong with an entry file that stops the menu.
enum class EntryFault {
  kNone,
  kMissing,       // nothing bears the name: the menu creates it empty
  kNotAFile,      // a directory, a device or a link out of the directory
  kUnreadable,    // a regular file this user may not read
  kEmpty,         // no byte before the end of the file
  kOneLine,       // the file ends right after the first record
  kLoneLineFeed,  // a line ends with LF alone, so no CR ends the record
  kNoLineEnd,     // the file ends inside a line
  kLineTooLong,   // a line of more than 250 characters
};

// What the menu reads without stopping, but not as the writer meant.
enum class EntryWarningKind {
  kLoneLineFeed,  // the LF is ignored: the line runs on into the next
  kCutText,       // more than 36 characters: the rest is never shown or run
  kUtf8,          // UTF-8 beyond ASCII: each byte shows as a CP437 glyph
  // Control bytes (00h-1Fh, 7Fh): each shows as its glyph, and none does
  // what it would in a terminal or an editor.
  kControlBytes,
};

// A control byte of a record, and where: its character, counted from 1.
struct ControlByteAt {
  std::size_t character;
  pc::Byte byte;
  friend bool operator==(const ControlByteAt&, const ControlByteAt&) = default;
};

struct EntryWarning {
  EntryWarningKind kind;
  int line;                // line of the file, from 1
  int record;              // 1 description, 2 command
  std::size_t length = 0;  // kCutText: characters in the record
  // kUtf8, kControlBytes: the first 36 as the screen shows them.
  std::string shown_text;
  std::vector<ControlByteAt> control_bytes = {};  // kControlBytes
  friend bool operator==(const EntryWarning&, const EntryWarning&) = default;
};

struct EntryFile {
  char letter = kEntryLetters.front();
  // The name in the directory that the menu opens (a lower-case "c" where no
  // "C" is); the letter itself when nothing bears it.
  std::string host_name;
  bool exists = false;      // something bears the name
  std::uint64_t size = 0;   // bytes, for a regular file
  std::string description;  // 36 characters, blank-padded
  std::string command;      // 36 characters, blank-padded
  // The error the menu's loading would stop with: INPUT/OUTPUT ERROR where
  // the file ends before a record's CR, LINE LENGTH EXCEEDS 250 CHARACTERS
  // where a record reaches a 251st character, DISK IS FULL where something
  // bears the name that is no readable file; nothing when both records read.
  std::optional<RunTimeError> stop;
  EntryFault fault = EntryFault::kNone;
  int fault_line = 0;           // line of the file at fault, from 1
  bool is_at_end_mark = false;  // the end that cut it off is a 1Ah byte
  std::vector<EntryWarning> warnings;
};

// Reads entry `letter` ('A' to 'J') from `disk` as the menu's loading
// does. A missing file is reported, never created (the
// menu would create it, and stop with "INPUT/OUTPUT ERROR", or with "DISK IS
// FULL" where the directory refuses it).
EntryFile read_entry_file(pc::Disk& disk, char letter);

// True when at least one of A to J holds a byte: a directory of absent or
// empty entry files holds no menu.
bool holds_a_menu(const std::vector<EntryFile>& entries);
// The same verdict from `disk` itself, without reading an entry's bytes:
// what bears each name, its size, and for an empty one whether it opens.
bool holds_a_menu(pc::Disk& disk);

// A record's text as the menu's screen shows it: each byte as its code page
// 437 glyph, in UTF-8 (00h as a blank).
std::string as_shown(std::string_view text);

}  // namespace korva::hand_off
