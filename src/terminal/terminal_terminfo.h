// The terminfo database, read through libtinfo's current entry, which this
// file alone sets up and lets go: the key strings a terminal type declares,
// what its output may use, and its other capabilities for the terminal type
// check. Reads the database only: writes nothing to the terminal, changes no
// mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_keys.h"

namespace korva::terminal {

// What the terminal console takes from the entry of its terminal type, read
// in one pass over the entry.
struct TerminfoEntry {
  // The key strings for every capability of key_capabilities() the entry
  // declares, in that list's order. Only strings that start with ESC are
  // kept: single bytes are decoded the same way on every terminal.
  std::vector<KeyString> key_strings;
  // The entry repeats a character with ANSI's REP (rep is the character
  // followed by CSI n b, n one less than the count), so a run of one glyph
  // may go as the glyph and that sequence.
  bool has_ansi_repeat = false;
};

// The entry of terminal type `term` (as $TERM names it); empty when the type
// is not in the database.
TerminfoEntry read_terminfo_entry(const std::string& term);

// The key strings of read_terminfo_entry(term).
std::vector<KeyString> terminfo_key_strings(const std::string& term);

// setupterm() for `term` with an error slot: its answer (0 when the entry is
// set up) and, in `error`, what the slot says. A successful entry is kept
// current for the process, and asking again for the same type answers from
// it: the type probe and the key strings both read it, and reading it is
// most of what a look-up costs. An entry that setupterm reads and then
// refuses (a hardcopy type) is let go, and the entry current before stays
// current.
int set_up_terminfo_entry(const std::string& term, int& error);

// The string capability `name` of the current entry; nothing when the entry
// does not declare it (or there is none). The cursor addressing (cup) is
// read straight from the entry, any other name through the library's
// look-up by name.
std::optional<std::string_view> terminfo_string(std::string_view name);

// Whether the current entry has the boolean capability `name`; the hardcopy
// flag (hc) straight from the entry, any other through the look-up by name.
bool terminfo_flag(std::string_view name);

}  // namespace korva::terminal
