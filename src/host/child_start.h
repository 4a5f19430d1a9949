// Starting a child process as the wrapper needs it: in a directory, in a
// process group of its own with the terminal where asked, with a given
// signal mask and environment.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace korva::platform {

// The exit codes of a child that could not enter its directory or start its
// program, as the shell gives them.
inline constexpr int kCannotEnterDirectory = 126;
inline constexpr int kCannotStart = 127;

struct ChildStart {
  // The program's path, then its arguments.
  std::vector<std::string> arguments;
  // Replaces this process's environment when given.
  const std::vector<std::string>* environment = nullptr;
  std::string directory;
  // In a process group of its own, which becomes the foreground group of
  // `terminal` where this process's group holds it (never taken from
  // whoever has it).
  bool has_own_group = false;
  int terminal = -1;  // -1: none
  // The child's signal mask and its action for SIGCHLD.
  sigset_t mask{};
  struct sigaction child_signal_action {};
};

// Starts `start`; the child's pid, or -1 with a message on standard error
// where no process could be made. A child that cannot enter its directory
// or start its program says why on standard error and ends with
// kCannotEnterDirectory or kCannotStart. Returns once the child has its
// group and the terminal.
pid_t start_child(const ChildStart& start);

}  // namespace korva::platform
