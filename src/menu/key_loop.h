// The key loop: READY, the resting point that blanks the prompt area and
// waits for a command key, the pointer moves with wrap-around, and CONFIRM,
// the silent yes/no read that the actions use.
#pragma once

#include "menu/menu_state.h"

namespace korva::menu {

// Blanks the prompt area, waits for a command key and carries it out, again
// and again, until an action ends the run: its end comes back from here. A
// service's run-time error unwinds past it.
services::RunEnded READY(MenuState& menu);

// What CONFIRM read: yes or no, or neither, since the idle time ran out
// first and the run is over as after F7 (`ended`).
struct Answer {
  bool is_yes = false;
  Outcome ended;
};

// Reads keys until one says yes ("Y", "y") or no ("N", "n"); writes
// nothing and leaves the cursor where it is. Where the menu has an idle
// time, waiting that long for the answer leaves the menu as F7 does.
Answer CONFIRM(MenuState& menu);

// Moves the pointer one entry up, from 1 round to 10, or down, from 10
// round to 1.
void move_up(MenuState& menu);
void move_down(MenuState& menu);

}  // namespace korva::menu
