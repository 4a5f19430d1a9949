// The signals that end a process by their default action and that come from
// outside it: another process, the terminal, a limit. Both programs hold or
// handle each of them, so that neither dies with the terminal in raw mode,
// a child left running or a private directory left behind. The crash
// signals (SIGSEGV and the like) are not here: they mean a fault of the
// program itself, and are let take their action.
#pragma once

#include <signal.h>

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

}  // namespace korva::host
