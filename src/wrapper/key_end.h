// Where a key's bytes end, for the host's key wait (host/key_wait.h): the
// key decoder's own rule, so that PAUSE reads a key exactly as the menu
// would, and none of its bytes is left for the menu.
#pragma once

#include <memory>

#include "host/key_wait.h"

namespace korva::wrapper {

// A fresh key end on the terminal's key decoder.
std::unique_ptr<host::KeyEnd> decoded_key_end();

}  // namespace korva::wrapper
