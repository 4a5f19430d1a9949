// The console line editor that a READ from the keyboard uses: echo, Esc to
// start again, Backspace, Enter to end the line. Fills the record buffer;
// knows nothing of layouts or of what the line is for.
#pragma once

#include "services/run_state.h"

namespace korva::services {

// Fills the record buffer with one typed line, blank behind it, and sets its
// length. Ctrl-Z ends the run with "INPUT/OUTPUT ERROR"; a 250th character
// ends it with "LINE LENGTH EXCEEDS 250 CHARACTERS". A character typed that
// code page 437 lacks is not stored: the bell rings.
void read_typed_line(RunState& run);

}  // namespace korva::services
