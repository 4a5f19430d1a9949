// PAUSE's wait for one key, on the terminal in raw mode for just that key.
#pragma once

#include <termios.h>

#include "wrapper/ending_signal_policy.h"

namespace korva::wrapper {

// Raw mode for one key: no line buffering, no echo, Ctrl-C is a key like any
// other. Restores the mode it found on every way out.
class RawModeForOneKey {
 public:
  RawModeForOneKey();
  ~RawModeForOneKey();
  RawModeForOneKey(const RawModeForOneKey&) = delete;
  RawModeForOneKey& operator=(const RawModeForOneKey&) = delete;

  // False where standard input is no terminal: there is no key to wait for.
  bool is_raw() const { return is_raw_; }

 private:
  termios saved_{};
  bool is_raw_ = false;
};

// Waits for a key, or for an ending signal of `held`, which it gives back
// (0 for a key, or when the terminal has gone). After `limit_seconds` the
// wait ends as after a key; 0: no limit.
int wait_for_key_or_signal(HeldSignals& held, int limit_seconds);

}  // namespace korva::wrapper
