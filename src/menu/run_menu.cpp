// One run of the menu: draw the main screen, then the key loop until EXIT or
// a run-time error unwinds to here with the exit code.
#include "menu/run_menu.h"

#include "menu/key_loop.h"
#include "menu/main_screen.h"
#include "menu/menu_state.h"
#include "services/run_state.h"

namespace korva::menu {

int run_menu(pc::Console& console, pc::Disk& disk, const MenuOptions& options) {
  services::RunState run(console, disk);
  MenuState menu(run);
  menu.is_locked = options.is_locked;
  menu.idle_seconds = options.idle_seconds;
  menu.notice = options.notice;
  try {
    draw_main_screen(menu);
    READY(menu);
  } catch (const services::RunEnded& ended) {
    return ended.exit_code;
  }
}

}  // namespace korva::menu
