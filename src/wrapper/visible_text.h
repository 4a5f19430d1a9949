// Text from outside as korva shows it on the terminal: the terminal's one
// rule (terminal/visible_text.h), named in the wrapper as everywhere else
// in it.
#pragma once

#include "terminal/visible_text.h"

namespace korva::wrapper {

using terminal::as_visible;
using terminal::shown_name;

}  // namespace korva::wrapper
