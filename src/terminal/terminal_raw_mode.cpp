// The raw-mode guard: cfmakeraw on entry, the saved modes on exit.
#include "terminal/terminal_raw_mode.h"

namespace korva::platform {

RawModeGuard::RawModeGuard(int fd, const termios& original)
    : fd_(fd), original_(original) {
  reapply();
}

RawModeGuard::~RawModeGuard() {
  // TCSADRAIN: the last frame reaches the terminal before the modes change;
  // keys typed ahead stay for whoever reads next.
  tcsetattr(fd_, TCSADRAIN, &original_);
}

void RawModeGuard::reapply() const {
  termios raw = original_;
  // Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ become plain bytes; a read returns as
  // soon as one byte is there.
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSADRAIN, &raw);
}

}  // namespace korva::platform
