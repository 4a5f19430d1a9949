// The signals that end a process by their default action and that come from
// outside it: another process, the terminal, a limit. Both programs hold or
// handle each of them, so that neither dies with the terminal in raw mode,
// a child left running or a private directory left behind. The crash
// signals (SIGSEGV and the like) mean a fault of the program itself (or
// another process that says so): they cannot wait, so a handler puts the
// terminal and the files back at once and lets them take their action.
#pragma once

#include <signal.h>

#include <iterator>
#include <vector>

namespace korva::host {

inline constexpr int kEndingSignals[] = {
    // Told to end, or the terminal went away.
    SIGHUP, SIGINT, SIGQUIT, SIGTERM,
    // Free for any use; a process that does not expect them ends.
    SIGUSR1, SIGUSR2,
    // Timers and limits: an alarm set by someone else, CPU time, file size.
    SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
    // A write to a pipe nobody reads, I/O possible, power, a coprocessor.
    SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT};

// Calls `act` with every ending signal: those above, then the real-time
// signals, free for any use as USR1 and USR2 are. Their numbers are the C
// library's to say (SIGRTMIN is no constant; the ones below it are the
// library's own).
template <typename Act>
void for_each_ending_signal(Act act) {
  for (const int number : kEndingSignals) {
    act(number);
  }
  const int last = SIGRTMAX;
  for (int number = SIGRTMIN; number <= last; ++number) {
    act(number);
  }
}

// Every ending signal, in that order.
inline std::vector<int> ending_signals() {
  std::vector<int> all;
  for_each_ending_signal([&](int number) { all.push_back(number); });
  return all;
}

// The signals of a fault: the process cannot go on, and ends with a core
// dump where the limits allow one.
inline constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                        SIGILL,  SIGTRAP, SIGSYS};

}  // namespace korva::host
