// Links korva_services alone: the services write to the PC's console and know
// nothing of the terminal behind it.
#include "services/records.h"
#include "terminal/screen_renderer.h"

int layering_case() { return 0; }
