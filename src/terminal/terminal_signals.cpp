// The signal guard: a table of handlers installed together and taken away
// together, and the little state they may touch.
#include "terminal/terminal_signals.h"

#include <unistd.h>

#include <csignal>
#include <iterator>
#include <vector>

#include "host/ending_signals.h"

namespace korva::terminal {
namespace {

// Signal handlers cannot reach the guard, so the little they touch lives
// here and nowhere else (the flags that the console acts on when it next
// looks in signal_flags): what a crash handler puts back on the terminal.
struct SignalState {
  volatile std::sig_atomic_t is_in_use = 0;
  int input_fd = -1;
  int output_fd = -1;
  termios saved_modes{};
  const char* give_back = nullptr;
  std::size_t give_back_size = 0;
};
SignalState signal_state;

// The crash handlers' own stack: a stack overflow leaves none to run on.
constexpr std::size_t kCrashStackSize = 64 * 1024;
alignas(16) char crash_stack[kCrashStackSize];

void on_ending_signal(int number) { signal_flags.ending_signal = number; }
void on_resize(int) { signal_flags.has_resized = 1; }
void on_continue(int) { signal_flags.has_continued = 1; }

// Gives the terminal back (async-signal-safe calls only), then lets the
// signal do what it would have done: SA_RESETHAND has put back the default.
void on_crash(int number) {
  tcsetattr(signal_state.input_fd, TCSANOW, &signal_state.saved_modes);
  if (write(signal_state.output_fd, signal_state.give_back,
            signal_state.give_back_size) < 0) {
    // Nothing more can be done for the terminal here.
  }
  raise(number);
}

struct Handler {
  int number;
  void (*handler)(int);
};

// No SA_RESTART: a signal interrupts the wait, which then acts on its flag.
// Every ending signal (ending_signals.h) comes first, then these, then the
// crash signals.
constexpr Handler kHandlers[] = {
    {SIGWINCH, on_resize},
    // Stopped and continued: whoever had the terminal may have reset it.
    {SIGCONT, on_continue},
};

// Reads a flag and clears it.
bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) {
    return false;
  }
  flag = 0;
  return true;
}

}  // namespace

SignalFlags signal_flags;  // NOLINT(*-avoid-non-const-global-variables)

bool SignalGuard::is_in_use() { return signal_state.is_in_use != 0; }

SignalGuard::SignalGuard(int input_fd, int output_fd, const termios& modes,
                         std::string_view give_back) {
  signal_state = SignalState{};
  signal_flags = SignalFlags{};
  signal_state.input_fd = input_fd;
  signal_state.output_fd = output_fd;
  signal_state.saved_modes = modes;
  signal_state.give_back = give_back.data();
  signal_state.give_back_size = give_back.size();
  signal_state.is_in_use = 1;
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = kCrashStackSize;
  sigaltstack(&stack, &previous_stack_);
  sigemptyset(&waited_);
  // Some 55 handlers: one action filled once, each previous action read
  // straight into its place.
  previous_actions_.reserve(std::size(host::kEndingSignals) +
                            static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1) +
                            std::size(kHandlers) +
                            std::size(host::kCrashSignals));
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  const auto install = [&](int number, void (*handler)(int), int flags) {
    action.sa_handler = handler;
    action.sa_flags = flags;
    auto& [installed, before] = previous_actions_.emplace_back();
    installed = number;
    sigaction(number, &action, &before);
  };
  host::for_each_ending_signal([&](int number) {
    install(number, on_ending_signal, 0);
    sigaddset(&waited_, number);
  });
  for (const Handler& handler : kHandlers) {
    install(handler.number, handler.handler, 0);
    sigaddset(&waited_, handler.number);
  }
  // A crash handler runs once, on its own stack, then the default action.
  constexpr int kCrashFlags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
  for (const int number : host::kCrashSignals) {
    install(number, on_crash, kCrashFlags);
  }
}

SignalGuard::~SignalGuard() {
  for (const auto& [number, action] : previous_actions_) {
    sigaction(number, &action, nullptr);
  }
  sigaltstack(&previous_stack_, nullptr);
  signal_state = SignalState{};
  signal_flags = SignalFlags{};
}

bool SignalGuard::take_resized() { return take(signal_flags.has_resized); }

bool SignalGuard::take_continued() { return take(signal_flags.has_continued); }

}  // namespace korva::terminal
