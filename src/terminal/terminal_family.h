// The families of terminals by TERM: how each sends its keypad where
// families differ, and the keypad mode the console puts it in so that its
// keys do what their labels say. The key decoder reads the first to decode
// the keypad; the console the second, for the modes it sends. A table only:
// nothing here reads the terminal or the environment.
#pragma once

#include <string_view>

namespace korva::terminal {

// How a family of terminals sends its keypad where families differ, and the
// keypad mode that makes its keys do what their labels say there.
struct KeypadFamily {
  std::string_view name;
  // The console puts the keypad in application (keypad-transmit) mode.
  bool is_application_mode = true;
  // SS3 x, r, t and v are the keypad's arrows (a DEC-style keypad with Num
  // Lock off), not the digits 8, 2, 4 and 6.
  bool are_ss3_arrows = false;
  // A lone line feed is the keypad's Enter: the terminal sends Ctrl+J's code
  // for it and so cannot tell the two apart.
  bool is_line_feed_enter = false;
  friend bool operator==(const KeypadFamily&, const KeypadFamily&) = default;
};

// The family of the terminal that TERM names; `is_in_multiplexer` says that
// tmux or screen stands between (their variables are set), which matters
// where TERM says xterm: the keys then come from the multiplexer.
KeypadFamily keypad_family(std::string_view term, bool is_in_multiplexer);

}  // namespace korva::terminal
