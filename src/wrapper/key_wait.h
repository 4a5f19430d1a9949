// PAUSE's wait for one key, while the caller holds the terminal raw for it
// (terminal/terminal_raw_mode.h).
#pragma once

#include "wrapper/ending_signal_policy.h"

namespace korva::wrapper {

// How a wait for a key ended: by a key (or with the terminal gone), by an
// ending signal of the wait's, or after its limit.
struct KeyWait {
  int ending_signal = 0;  // 0: none came
  bool has_timed_out = false;
};

// Waits for a key, or for an ending signal of `held`, at most
// `limit_seconds` (0: no limit). The key is read whole (take_one_key).
KeyWait wait_for_key_or_signal(HeldSignals& held, int limit_seconds);

// Reads one key from `fd`, whose first byte is waiting, to its last byte, by
// the key decoder's rule of how far apart one key's bytes may be: the bytes
// after the first would otherwise reach the menu as keys of their own. What
// follows the key stays unread.
void take_one_key(int fd);

}  // namespace korva::wrapper
