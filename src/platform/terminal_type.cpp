// The terminal type probe through libtinfo: setupterm(), tigetstr() and
// tigetflag(), nothing else of curses, and never output.
#include "platform/terminal_type.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal_terminfo.h"

namespace korva::platform {

namespace {

bool has_string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  return value != nullptr && value != reinterpret_cast<const char*>(-1) &&
         *value != '\0';
}

std::string cannot_place_cursor(const std::string& term) {
  return "the terminal type '" + term +
         "' (TERM) cannot place the cursor, which the menu needs; use a "
         "terminal that can, such as xterm, with TERM set to its type";
}

}  // namespace

std::optional<std::string> cursor_addressing_problem(const std::string& term) {
  if (term == "dumb") {
    return cannot_place_cursor(term);
  }
  if (term.empty()) {
    return std::nullopt;
  }
  int error = 0;
  TERMINAL* const before = cur_term;
  const bool is_set_up = set_up_terminfo_entry(term, error) == 0;
  if (!is_set_up) {
    // A hardcopy type is read and then refused; its entry stays current.
    if (cur_term != nullptr && cur_term != before) {
      del_curterm(cur_term);
      set_curterm(before);
    }
    constexpr int kHardcopy = 1;
    if (error == kHardcopy) {
      return cannot_place_cursor(term);
    }
    return std::nullopt;  // not in the database: works as an ANSI terminal
  }
  // The entry stays set up: the key strings are read from it next.
  const bool can_place = has_string("cup") && tigetflag("hc") <= 0;
  if (!can_place) {
    return cannot_place_cursor(term);
  }
  return std::nullopt;
}

std::optional<std::string> not_a_terminal_problem() {
  if (isatty(STDIN_FILENO) == 0) {
    return "standard input is not a terminal; Korva runs in a terminal";
  }
  if (isatty(STDOUT_FILENO) == 0) {
    return "standard output is not a terminal; Korva runs in a terminal";
  }
  return std::nullopt;
}

std::optional<std::string> menu_terminal_problem() {
  if (auto problem = not_a_terminal_problem()) {
    return problem;
  }
  const char* term = std::getenv("TERM");
  return cursor_addressing_problem(term != nullptr ? term : "");
}

}  // namespace korva::platform
