// Raw mode for the terminal, held for as long as the guard lives: bytes as
// they are typed, no echo, no signals from keys, no output processing. The
// modes found at the start come back when the guard goes, on every way out.
// The menu's console holds it for the whole run, korva's PAUSE for one key.
#pragma once

#include <termios.h>

namespace korva::terminal {

class RawModeGuard {
 public:
  // `original` is what tcgetattr gave for `fd`.
  RawModeGuard(int fd, const termios& original);
  // Reads the modes of `fd` itself. Where `fd` is no terminal, or its modes
  // cannot be set, nothing changes and is_raw() is false.
  explicit RawModeGuard(int fd);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  // Sets raw mode again, after something else may have changed the modes
  // (the process was stopped and continued).
  void reapply() const;

  // True while the guard holds the terminal raw and will restore its modes.
  bool is_raw() const { return is_raw_; }

 private:
  // Sets raw mode; false when the terminal refuses it.
  bool set_raw() const;

  int fd_;
  termios original_{};
  bool is_raw_ = false;
};

}  // namespace korva::terminal
