// The raw-mode guard: cfmakeraw on entry, the saved modes on exit.
#include "terminal/terminal_raw_mode.h"

namespace korva::terminal {

RawModeGuard::RawModeGuard(int fd, const termios& original)
    : fd_(fd), original_(original), is_raw_(true) {
  set_raw();
}

RawModeGuard::RawModeGuard(int fd) : fd_(fd) {
  is_raw_ = tcgetattr(fd_, &original_) == 0 && set_raw();
}

RawModeGuard::~RawModeGuard() {
  // TCSADRAIN: the last frame reaches the terminal before the modes change;
  // keys typed ahead stay for whoever reads next.
  if (is_raw_) {
    tcsetattr(fd_, TCSADRAIN, &original_);
  }
}

void RawModeGuard::reapply() const { set_raw(); }

bool RawModeGuard::set_raw() const {
  termios raw = original_;
  // Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ become plain bytes; a read returns as
  // soon as one byte is there.
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd_, TCSADRAIN, &raw) == 0;
}

}  // namespace korva::terminal
