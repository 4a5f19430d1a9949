// Text from outside as korva shows it on the terminal: the terminal's one
// rule (terminal/visible_text.h), named in the operator's tools as
// everywhere else in them.
#pragma once

#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

}  // namespace korva::operator_tools
