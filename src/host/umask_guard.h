// The process's file mode mask, set for one scope and put back on every way
// out. The mask is the whole process's: it is for a single-threaded program
// and one call at a time, never held across a wait.
#pragma once

#include <sys/stat.h>

namespace korva::host {

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(previous_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

  // The mask that was in place before, and is again once the guard ends.
  mode_t previous() const { return previous_; }

 private:
  mode_t previous_;
};

// The mask in place now. POSIX reads it only by setting another, so it is
// set to 0 for a moment and put back.
inline mode_t current_umask() { return UmaskGuard(0).previous(); }

}  // namespace korva::host
