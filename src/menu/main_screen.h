// The main screen: title lines, frame, header, the ten entry rows, the
// function-key line and the pointer. Drawn once for each run; afterwards only
// the pointer, the prompt area and a row being changed are written.
#pragma once

#include "menu/menu_state.h"

namespace korva::menu {

// Where the cursor rests while the menu waits for a command key; questions
// and requests are written from here along the row.
constexpr int kPromptRow = 22;
constexpr int kPromptColumn = 20;

// Entry n shows on row 4 + n: rows 5 to 14.
constexpr int entry_row(int n) { return 4 + n; }

// The description field of an entry row starts here, the command field at
// kCommandColumn.
constexpr int kDescriptionColumn = 4;
constexpr int kCommandColumn = 43;

// SEL := 1, the title lines, the loading of the entries, then the rest of
// the screen with the pointer on entry 1.
void draw_main_screen(MenuState& menu);

// The pointer is the single byte 10h in column 2 of the entry's row; each
// write's line end leaves the cursor at column 0 of the next row.
void show_pointer(MenuState& menu, int n);
void erase_pointer(MenuState& menu, int n);

}  // namespace korva::menu
