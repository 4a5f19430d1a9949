// Links korva_menu alone: the services are the menu's own business.
#include "menu/run_menu.h"
#include "services/records.h"

int layering_case() { return 0; }
