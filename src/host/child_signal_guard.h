// SIGCHLD's action at its default for one scope, and the action before put
// back on every way out. An ignored SIGCHLD would have the kernel reap the
// children by itself, so that no wait ever learns how one ended.
#pragma once

#include <signal.h>

namespace korva::host {

class ChildSignalGuard {
 public:
  ChildSignalGuard() {
    struct sigaction at_default {};
    at_default.sa_handler = SIG_DFL;
    sigemptyset(&at_default.sa_mask);
    sigaction(SIGCHLD, &at_default, &before_);
  }
  ~ChildSignalGuard() { sigaction(SIGCHLD, &before_, nullptr); }
  ChildSignalGuard(const ChildSignalGuard&) = delete;
  ChildSignalGuard& operator=(const ChildSignalGuard&) = delete;

 private:
  struct sigaction before_ {};
};

}  // namespace korva::host
