// The fixed letters and the cursor helper.
#include "menu/menu_state.h"

#include "services/screen_keyboard.h"

namespace korva::menu {

// Letters go into the whole table, not just the entries in use: n = 1 gives "A", n = 10 "J" and n
// = 14 "N", the last slot.
MenuState::MenuState(services::RunState& run_state) : run(run_state) {
  for (int n = 1; n <= kTableEntries; ++n) {
    const char letter = static_cast<char>('A' + n - 1);
    LETTER[n - 1] = services::make_word(std::string_view(&letter, 1));
  }
  KEY = services::make_word("");
}

void move_cursor(MenuState& menu, int row, int column) {
  services::CURSOR(menu.run, row, column, menu.old_row, menu.old_column);
}

}  // namespace korva::menu
