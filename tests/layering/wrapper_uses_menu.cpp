// Links korva_wrapper alone: korva meets the menu only through the hand-off.
#include "menu/run_menu.h"
#include "wrapper/wrapper.h"

int layering_case() { return 0; }
