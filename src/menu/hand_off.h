// The three actions that end a run through the hand-off batch file "0Z.BAT":
// Run (F1, after a yes), Help (F5) and Exit (F7). The menu starts nothing
// itself; the wrapper carries the batch file out after the run.
#pragma once

#include "menu/menu_state.h"

namespace korva::menu {

// Asks whether to run the selected entry. No: back to READY. Yes: the
// command is read back from the entry file on disk and handed off, and the
// run is over.
Outcome run_action(MenuState& menu);

// Writes the Help form over any older batch file, without deleting it; the
// run is over.
services::RunEnded help_action(MenuState& menu);

// Writes the farewell form into a fresh batch file; the run is over.
services::RunEnded exit_action(MenuState& menu);

}  // namespace korva::menu
