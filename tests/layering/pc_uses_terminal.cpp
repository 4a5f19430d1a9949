// Links korva_pc alone: the emulated PC knows nothing of the host's terminal.
#include "pc/text_screen.h"
#include "terminal/key_decoder.h"

int layering_case() { return 0; }
