// Signals blocked for one scope, and the mask before put back on every way
// out. Only sigprocmask, which is async-signal-safe: a crash handler may
// hold one too.
#pragma once

#include <signal.h>

namespace korva::host {

class SignalBlock {
 public:
  explicit SignalBlock(const sigset_t& signals) {
    sigprocmask(SIG_BLOCK, &signals, &before_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

  // The mask that was in place before, and is again once the block ends.
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_{};
};

// The signals blocked now.
inline sigset_t current_signal_mask() {
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// The set of `number` alone.
inline sigset_t just_signal(int number) {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  return just_this;
}

// SIGTTOU held back for a moment: a process outside the terminal's
// foreground group may then hand the terminal on, or set its modes, as a
// shell does.
class TerminalHandOver {
 public:
  TerminalHandOver() : block_(just_signal(SIGTTOU)) {}

 private:
  SignalBlock block_;
};

}  // namespace korva::host
