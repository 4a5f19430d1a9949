// Starting a child process as korva needs it (the menu, each command, and
// sshd -T for the account check): in a directory, in a process group of
// its own with the terminal where asked, with a given signal mask and
// environment.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/system_error.h"

namespace korva::host {

struct ChildStart {
  // The program's path, then its arguments.
  std::vector<std::string> arguments;
  // Replaces this process's environment when given.
  const std::vector<std::string>* environment = nullptr;
  // The directory to start in: the one `directory_fd` is open on where it
  // is given (whatever its name has become since), the one named
  // `directory` otherwise. `directory` names it in messages either way.
  std::string directory;
  int directory_fd = -1;
  // Descriptors the program keeps open, under the same numbers; every other
  // descriptor of this process is close-on-exec.
  std::vector<int> kept_descriptors;
  // Descriptors the program gets under other numbers (a pipe's end as its
  // standard output, say), after the kept ones.
  struct Redirect {
    int from = -1;
    int to = -1;
  };
  std::vector<Redirect> redirects;
  // Its standard input is /dev/null rather than this process's.
  bool reads_nothing = false;
  // In a process group of its own.
  bool has_own_group = false;
  // With a group of its own: the terminal whose foreground group it
  // becomes before its program starts, or -1.
  int terminal = -1;
  // The child's signal mask. Its signal actions are this process's, but for
  // a handler, which becomes the default, for SIGCHLD, which always has its
  // default, and for the C library's own signals (below SIGRTMIN), which its
  // spawn leaves ignored.
  sigset_t mask{};
};

// The steps a start can fail at (SystemError::step).
inline constexpr std::string_view kMakeProcessStep = "make a process";
inline constexpr std::string_view kEnterDirectoryStep = "enter the directory";
inline constexpr std::string_view kStartProgramStep = "start the program";

OrSystemError<pid_t> start_child(const ChildStart& start);

}  // namespace korva::host
