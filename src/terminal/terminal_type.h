// Whether the terminal korva runs in can show the menu at all: standard
// input and output must be a terminal, and its type must be able to place
// the cursor. Looks only: writes nothing to the terminal, changes no mode.
#pragma once

#include <optional>
#include <string>

namespace korva::terminal {

// Why terminal type `term` (as $TERM names it) cannot show the menu, or
// nothing when it can. "dumb", a generic entry ("unknown"), a type whose
// terminfo entry has no cursor addressing (cup) or is a hardcopy terminal,
// and one whose cursor addressing is not an ANSI control sequence (a VT52's)
// cannot. A type the database does not know, and an unset TERM, are given
// the benefit of the doubt: the menu's sequences are the ANSI ones nearly
// every terminal understands.
std::optional<std::string> cursor_addressing_problem(const std::string& term);

// Why the menu's input and output (standard input and output, as the
// programs run it) are no terminal for it, or nothing when both are.
std::optional<std::string> not_a_terminal_problem(int input_fd, int output_fd);

// Why the menu cannot run on standard input and output with the $TERM of
// the environment, or nothing when it can.
std::optional<std::string> menu_terminal_problem();

}  // namespace korva::terminal
