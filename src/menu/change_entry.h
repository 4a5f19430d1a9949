// The Change action: asks, takes a new description and command by line
// input inside the entry's own row, asks again and rewrites the entry file.
// DESC and PATH stay as loaded; the next run loads the new text.
#pragma once

#include "menu/menu_state.h"

namespace korva::menu {

// Entered on F3 with the cursor at the prompt position; goes back to READY
// unless the idle time runs out at a question (the run is then over, as
// after F7) or a service ends the run.
Outcome change_action(MenuState& menu);

}  // namespace korva::menu
