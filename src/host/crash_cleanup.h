// What korva puts in order when a crash signal (host/ending_signals.h
// kCrashSignals: a fault of its own, or another process that sends one)
// ends it: the child that runs is ended, the terminal given back with its
// modes, the private hand-off directory removed, and then the signal takes
// its own action, so that the exit status and any core dump stay true. The
// handler makes only async-signal-safe calls on what the registrations
// below left in static storage; it allocates nothing and takes no lock.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace korva::host {

// Installs the handler for every crash signal, with a stack of its own (a
// stack overflow is a crash too), for as long as the guard lives; puts back
// the actions found when it goes. One guard at a time.
class CrashCleanup {
 public:
  CrashCleanup();
  ~CrashCleanup();
  CrashCleanup(const CrashCleanup&) = delete;
  CrashCleanup& operator=(const CrashCleanup&) = delete;
};

// The terminal on `fd` gets `modes` back on a crash, and the terminal's
// foreground group is taken back from a child's job.
void on_crash_restore_terminal(int fd, const termios& modes);

// The directory held open on `directory_fd`, with the files of `names` in
// it, is removed on a crash: the private hand-off directory, which nobody
// else may write. It is removed from the directory it lies in now (found
// through its own ".."), under `name`, and only while that name is still
// this directory. A name too long to keep is not kept. Nothing removed once
// forgotten; the descriptor must stay open until then.
void on_crash_remove_directory(int directory_fd, const char* name,
                               const char* const* names, int name_count);
void forget_crash_directory();

// The child that runs for as long as the guard lives: on a crash, the menu
// (in korva's group) is told to end and waited for a moment, and a job (a
// group of its own) gets the hang-up that the end of its terminal's
// controlling process would give it.
class CrashChild {
 public:
  CrashChild(pid_t pid, bool is_job);
  ~CrashChild();
  CrashChild(const CrashChild&) = delete;
  CrashChild& operator=(const CrashChild&) = delete;
};

}  // namespace korva::host
