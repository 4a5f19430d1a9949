// What an ending signal (host/ending_signals.h) does to korva: it is held
// back for as long as the runner lives, passed on to the child that runs,
// and ends korva only once the child has ended and the terminal is back. A
// write of korva's own to a closed pipe, or past the file size limit, fails
// and ends nothing.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <initializer_list>

#include "host/signal_block.h"
#include "host/unique_fd.h"

namespace korva::host {

// The ending signals that were not ignored when korva started. One that was
// ignored stays ignored, as a shell leaves it (a korva started under nohup
// keeps on after a hangup), for korva and for its children.
sigset_t ending_signals_not_ignored();

// The ending signals not ignored at the start, blocked for as long as the
// hold lives (the runner's whole life), so that none ends korva before the
// runner has let go of everything. When the hold goes, the mask found at
// the start is put back, and an ending signal that came after the last
// wait takes its action then; the SIGPIPE or SIGXFSZ of a failed write of
// korva's own is dropped first.
class EndingSignalHold {
 public:
  EndingSignalHold();
  ~EndingSignalHold();
  EndingSignalHold(const EndingSignalHold&) = delete;
  EndingSignalHold& operator=(const EndingSignalHold&) = delete;

  // The ending signals held.
  const sigset_t& ending() const { return ending_; }
  // The mask korva was started with, which every child gets back.
  const sigset_t& mask_at_start() const { return mask_at_start_; }

 private:
  sigset_t ending_{};
  sigset_t mask_at_start_{};
};

// Signals held back for a while and taken from a signalfd, so that the
// runner can pass them on to the child, wait for it and put the terminal
// back before korva ends: dying at once would leave the child running on the
// terminal, the terminal in the child's raw mode and the hand-off directory
// behind.
class HeldSignals {
 public:
  HeldSignals(const sigset_t& ending, std::initializer_list<int> more);
  // A signal that arrived and was not taken stays pending: the runner's
  // ending signals for the next wait, any other one takes its own action now.
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The signalfd to poll, or -1 where none could be made.
  int fd() const { return fd_.get(); }

  // The next held signal that has arrived, or 0 when none waits.
  int take();

 private:
  sigset_t held_{};
  // Made before the descriptor and so let go after it: the signalfd is
  // closed before the signals are let through.
  SignalBlock block_;
  UniqueFd fd_;
};

// A signalfd that is ready to read once one of `ending` that is held back
// now (blocked, and below SIGRTMIN) is pending, for a wait that must end
// then. It only looks: the signal stays pending for the runner to act on.
// Ending signals that are not held back end korva by themselves. Not open
// where none can be made.
UniqueFd watch_held_signals(const sigset_t& ending);

// Passes an ending signal on to the child. A job gets it in its whole group,
// so that it also reaches the programs of a command line (the shell that
// waits for them would end and leave them running on the terminal), and is
// continued should it be stopped. The menu runs in korva's group: when korva
// leads it, the group is korva's own job and gets the signal; otherwise the
// group holds whoever started korva too, and only the menu is told.
void pass_on(int number, pid_t child, bool is_job);

// An ending signal of `ending` that came while korva itself was busy (Ctrl-C
// while TYPE shows a long file), taken so that korva can end by it once it
// has let go of everything; 0 when none came. A SIGPIPE of korva's own write
// is dropped.
int take_pending_ending_signal(const sigset_t& ending);

// Ends korva by `number`, as the signal would have at once.
[[noreturn]] void end_by(int number);

}  // namespace korva::host
