// korva-menu: placeholder until the terminal console and the host disk land.
#include "menu/run_menu.h"

int main() { return 0; }
