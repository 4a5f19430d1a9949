// PAUSE's wait for one key, while the caller holds the terminal raw for it
// (terminal/terminal_raw_mode.h).
#pragma once

#include "wrapper/ending_signal_policy.h"

namespace korva::wrapper {

// Waits for a key, or for an ending signal of `held`, which it gives back
// (0 for a key, or when the terminal has gone). After `limit_seconds` the
// wait ends as after a key; 0: no limit.
int wait_for_key_or_signal(HeldSignals& held, int limit_seconds);

}  // namespace korva::wrapper
