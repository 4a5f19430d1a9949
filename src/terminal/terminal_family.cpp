// The terminal-family table: a TERM's stem to its family, and what tmux or
// screen in between makes of it.
#include "terminal/terminal_family.h"

namespace korva::terminal {
namespace {

struct FamilyRow {
  std::string_view term;  // the type, or the stem of a family of types
  KeypadFamily family;
};

// xterm and the many that say they are xterm (VTE's terminals, konsole,
// qterminal, kitty; PuTTY and mlterm by default): the normal keypad, which
// all of them send as the main keys, digits as digits and Enter as CR. Their
// application keypad is not theirs alike: PuTTY's Num Lock is F1's SS3 P,
// its / * - F2 to F4's, and its arrows the digits' SS3 x, r, t, v.
constexpr KeypadFamily kXtermFamily{"xterm", false, true, false};
// tmux and screen: the application keypad, whose every key they send in SS3
// form (the normal keypad's Enter is a line feed); the keypad's arrows reach
// them from the outer terminal as cursor keys.
constexpr KeypadFamily kMultiplexerFamily{"multiplexer", true, false, false};

// Compared in this order, each stem alone or followed by '-' or '.'.
constexpr FamilyRow kFamilies[] = {
    {"xterm", kXtermFamily},
    {"vt100", kXtermFamily},
    {"vt102", kXtermFamily},
    {"vt220", kXtermFamily},
    {"vt320", kXtermFamily},
    {"putty", kXtermFamily},
    {"mlterm", kXtermFamily},
    {"konsole", kXtermFamily},
    {"gnome", kXtermFamily},
    {"vte", kXtermFamily},
    {"kitty", kXtermFamily},
    {"tmux", kMultiplexerFamily},
    {"screen", kMultiplexerFamily},
    // st: its normal keypad mode sends Delete and Insert, the main keys too,
    // as ESC [ P and ESC [ 4 h; in application mode the digits are digits
    // while its own Num Lock is on (the default), the arrows SS3 x, r, t, v.
    {"st", {"st", true, true, false}},
    {"stterm", {"st", true, true, false}},
    // rxvt and its kin, and the Linux console: their application keypad
    // sends the arrows as SS3 x, r, t, v and the digits the same way; their
    // normal keypad sends the cursor keys and Enter as the main keys do.
    {"rxvt", {"rxvt", false, false, false}},
    {"mrxvt", {"rxvt", false, false, false}},
    {"Eterm", {"rxvt", false, false, false}},
    {"linux", {"linux", false, false, false}},
    // alacritty has no application keypad and sends LF for the keypad's
    // Enter: Ctrl+J and that Enter are one key to it.
    {"alacritty", {"alacritty", false, false, true}},
};

// A type nobody names here: the application keypad, as ever.
constexpr KeypadFamily kOtherFamily{"other", true, false, false};

bool is_of_stem(std::string_view term, std::string_view stem) {
  return term == stem ||
         (term.size() > stem.size() && term.starts_with(stem) &&
          (term[stem.size()] == '-' || term[stem.size()] == '.'));
}

}  // namespace

KeypadFamily keypad_family(std::string_view term, bool is_in_multiplexer) {
  for (const FamilyRow& row : kFamilies) {
    if (is_of_stem(term, row.term)) {
      if (!is_in_multiplexer) {
        return row.family;
      }
      // tmux and screen set TERM to their own types unless told to say
      // xterm; either way the keys come from them.
      if (row.family == kXtermFamily) {
        return kMultiplexerFamily;
      }
      // Under another TERM the keypad stays as that type wants it; tmux then
      // sends a line feed for the keypad's Enter in the normal keypad.
      KeypadFamily family = row.family;
      family.is_line_feed_enter =
          family.is_line_feed_enter || !family.is_application_mode;
      return family;
    }
  }
  return kOtherFamily;
}

}  // namespace korva::terminal
