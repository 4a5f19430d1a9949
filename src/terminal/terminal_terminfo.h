// The terminfo database, read through libtinfo's current entry, which this
// file alone sets up and lets go: the key strings a terminal type declares,
// and its other capabilities for the terminal type check. Reads the database
// only: writes nothing to the terminal, changes no mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_keys.h"

namespace korva::terminal {

// The key strings of terminal type `term` (as $TERM names it) for every
// capability of key_capabilities() it declares; empty when the type is not
// in the database. Only strings that start with ESC are kept: single bytes
// are decoded the same way on every terminal.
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
// does not declare it (or there is none).
std::optional<std::string_view> terminfo_string(const char* name);

// Whether the current entry has the boolean capability `name`.
bool terminfo_flag(const char* name);

}  // namespace korva::terminal
