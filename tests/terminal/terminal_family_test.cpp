// The terminal-family table: a TERM, and whether tmux or screen stands
// between, to the family whose keypad the decoder reads and whose keypad
// mode the console sends.
#include "terminal/terminal_family.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korva::terminal {
namespace {

TEST(TerminalFamily, ChoosesTheKeypadModeByTerminalFamily) {
  struct TermCase {
    std::string_view term;
    bool is_in_multiplexer;
    std::string_view family;
    bool is_application;
  };
  const TermCase kCases[] = {
      // xterm and those that say they are: the normal keypad.
      {"xterm", false, "xterm", false},
      {"xterm-256color", false, "xterm", false},
      {"xterm-kitty", false, "xterm", false},
      {"vt100", false, "xterm", false},
      {"putty-256color", false, "xterm", false},
      {"mlterm", false, "xterm", false},
      // In tmux or screen, whatever TERM says of xterm.
      {"xterm-256color", true, "multiplexer", true},
      {"tmux-256color", false, "multiplexer", true},
      {"screen", false, "multiplexer", true},
      {"screen.xterm-256color", false, "multiplexer", true},
      {"st-256color", false, "st", true},
      {"st", false, "st", true},
      {"stterm-256color", false, "st", true},
      {"linux", false, "linux", false},
      {"linux-16color", true, "linux", false},
      {"rxvt", false, "rxvt", false},
      {"rxvt-unicode-256color", true, "rxvt", false},
      {"mrxvt", false, "rxvt", false},
      {"alacritty", false, "alacritty", false},
      // The rest, and no TERM: the application keypad, as before.
      {"", false, "other", true},
      {"ansi", false, "other", true},
      {"sterm", false, "other", true},
      {"xtermish", false, "other", true},
  };
  for (const TermCase& c : kCases) {
    SCOPED_TRACE(std::string(c.term) + (c.is_in_multiplexer ? " (mux)" : ""));
    const KeypadFamily family = keypad_family(c.term, c.is_in_multiplexer);
    EXPECT_EQ(family.name, c.family);
    EXPECT_EQ(family.is_application_mode, c.is_application);
  }
}

}  // namespace
}  // namespace korva::terminal
