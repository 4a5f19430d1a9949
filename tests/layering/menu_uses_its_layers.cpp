// Links korva_menu: the menu's header and the PC it shows are in reach.
#include "menu/run_menu.h"
#include "pc/console.h"

int layering_case() { return 0; }
