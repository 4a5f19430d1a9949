// Links korva_menu alone: the menu is given a disk, it does not open the
// host's files.
#include "host/host_disk.h"
#include "menu/run_menu.h"

int layering_case() { return 0; }
