// Record layouts: the notation of literals, A fields with repeat counts and
// Z, scanned item by item while a call runs. Knows nothing of units; the
// records module drives it.
#pragma once

#include <cstddef>
#include <string_view>

#include "services/values.h"

namespace korva::services {

// Left for the services implementation to define: a scanner over a layout
// text that yields literals, A fields and Z marks in order, restarts after
// the closing parenthesis, and reports a fault when the scan reaches it
// ("ILLEGAL FORMAT STATEMENT").

}  // namespace korva::services
