// The terminal console's signal handling, held for as long as the guard
// lives: handlers that only set flags (or, on a crash, give the terminal
// back, on a stack of their own), and the actions found before put back
// when the guard goes. Reads no keys and draws nothing; the console acts on
// the flags when it looks.
#pragma once

#include <signal.h>
#include <termios.h>

#include <csignal>
#include <string_view>
#include <utility>
#include <vector>

namespace korva::terminal {

// What the handlers set. The console reads them at every keyboard check,
// some 300 while the first screen is drawn, so they are read inline.
struct SignalFlags {
  volatile std::sig_atomic_t ending_signal = 0;  // SIGHUP, SIGTERM, ...
  volatile std::sig_atomic_t has_resized = 0;
  volatile std::sig_atomic_t has_continued = 0;
};
// Handlers cannot reach an object: the one guard's flags live here.
extern SignalFlags signal_flags;  // NOLINT(*-avoid-non-const-global-variables)

class SignalGuard {
 public:
  // Whether a guard lives now. Handlers cannot reach an object, so the flags
  // live in one place, and only one guard can live at a time.
  static bool is_in_use();

  // Installs the handlers. On a crash, `modes` go back on the terminal's
  // `input_fd` and `give_back` (static storage, written as is) on its
  // `output_fd`.
  SignalGuard(int input_fd, int output_fd, const termios& modes,
              std::string_view give_back);
  // Puts back the actions found by the constructor and clears the flags.
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The signal that told the program to end (SIGHUP, SIGTERM, ...), or 0.
  int ending_signal() const { return signal_flags.ending_signal; }
  // Whether the terminal was resized (continued) since the last call.
  bool take_resized();
  bool take_continued();
  // Whether any flag above is set.
  bool has_flags() const {
    return signal_flags.ending_signal != 0 || signal_flags.has_resized != 0 ||
           signal_flags.has_continued != 0;
  }
  // The signals whose flags a wait acts on: blocked while the flags are
  // checked, let through only inside ppoll(), so none arrives unseen. Made
  // once, as the handlers are installed, since every wait asks for it.
  const sigset_t& waited_signals() const { return waited_; }

 private:
  std::vector<std::pair<int, struct sigaction>> previous_actions_;
  stack_t previous_stack_{};
  sigset_t waited_{};
};

}  // namespace korva::terminal
