// Raw mode for the terminal, held for as long as the guard lives: bytes as
// they are typed, no echo, no signals from keys, no output processing. The
// modes found at the start come back when the guard goes, on every way out.
#pragma once

#include <termios.h>

namespace korva::platform {

class RawModeGuard {
 public:
  // `original` is what tcgetattr gave for `fd`.
  RawModeGuard(int fd, const termios& original);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  // Sets raw mode again, after something else may have changed the modes
  // (the process was stopped and continued).
  void reapply() const;

 private:
  int fd_;
  termios original_;
};

}  // namespace korva::platform
