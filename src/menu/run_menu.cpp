// Placeholder until the menu program lands.
#include "menu/run_menu.h"

namespace korva::menu {

int run_menu(platform::Console&, platform::Disk&) { return 0; }

}  // namespace korva::menu
