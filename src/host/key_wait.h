// PAUSE's wait for one key, while the caller holds the terminal raw for it.
// Where a key's bytes end is the terminal's key decoder's to say: it is
// handed in as a KeyEnd.
#pragma once

#include <cstdint>
#include <optional>

#include "host/ending_signal_policy.h"

namespace korva::host {

// Where one key's bytes end, fed the bytes one at a time.
class KeyEnd {
 public:
  virtual ~KeyEnd() = default;
  // The next byte read.
  virtual void feed(std::uint8_t byte) = 0;
  // How long to wait for the key's next byte; nothing once the key is whole
  // (or cannot become one).
  virtual std::optional<int> ms_to_wait() const = 0;
  // That long has passed without a byte.
  virtual void elapsed(int ms) = 0;
};

// How a wait for a key ended: by a key (or with the terminal gone), by an
// ending signal of the wait's, or after its limit.
struct KeyWait {
  int ending_signal = 0;  // 0: none came
  bool has_timed_out = false;
};

// Waits for a key on standard input, or for an ending signal of `held`, at
// most `limit_seconds` (0: no limit). The key is read whole (take_one_key).
KeyWait wait_for_key_or_signal(HeldSignals& held, int limit_seconds,
                               KeyEnd& key_end);

// Reads one key from `fd`, whose first byte is waiting, to its last byte, as
// `key_end` tells where it ends: the bytes after the first would otherwise
// reach the menu as keys of their own. What follows the key stays unread.
void take_one_key(int fd, KeyEnd& key_end);

}  // namespace korva::host
