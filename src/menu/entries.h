// The entries: their entry files, named by the entry's letter, and the
// loading of entries 1 to 10 into DESC and PATH at start-up. Reading is left
// to the services, which end the run on any file that cannot be read.
#pragma once

#include "menu/menu_state.h"
#include "services/units.h"

namespace korva::menu {

// The name of entry n's file: its LETTER word with the rest of the table
// behind it, as a name argument reads it (it stops at the first blank).
services::NameText entry_file_name(const MenuState& menu, int n);

// Fills DESC and PATH of entries 1 to 10 from the entry files "A" to "J".
void load_entries(MenuState& menu);

}  // namespace korva::menu
