#include "host/child_start.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/write_all.h"

namespace korva::platform {

namespace {

// "WHAT NAME: cause" on standard error, in pieces, so that nothing is
// allocated: a child started by vfork shares its parent's heap.
void write_failure(std::string_view what, std::string_view name, int cause) {
  write_all(STDERR_FILENO, what);
  write_all(STDERR_FILENO, name);
  write_all(STDERR_FILENO, ": ");
  write_all(STDERR_FILENO, std::strerror(cause));
  write_all(STDERR_FILENO, "\n");
}

// The child's side of a start: its own process group and the terminal
// (only while the parent's group holds it), the signal action and mask, the
// directory, then the program. It runs in the parent's memory (vfork), so
// it allocates nothing and changes no object of the parent's: it only makes
// system calls and writes what it has. Only returns by ending the child.
[[noreturn]] void become_child(const ChildStart& start,
                               const std::vector<char*>& argv,
                               const std::vector<char*>& envp) {
  sigaction(SIGCHLD, &start.child_signal_action, nullptr);
  if (start.has_own_group) {
    const bool has_terminal =
        start.terminal >= 0 && tcgetpgrp(start.terminal) == getpgrp();
    setpgid(0, 0);
    if (has_terminal) {
      // SIGTTOU held back: a process outside the terminal's foreground
      // group may then hand the terminal on, as a shell does.
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, SIGTTOU);
      sigprocmask(SIG_BLOCK, &just_this, nullptr);
      tcsetpgrp(start.terminal, getpid());
    }
  }
  sigprocmask(SIG_SETMASK, &start.mask, nullptr);
  if (chdir(start.directory.c_str()) != 0) {
    write_failure("korva: cannot enter ", start.directory, errno);
    _exit(kCannotEnterDirectory);
  }
  if (start.environment == nullptr) {
    execv(argv[0], argv.data());
  } else {
    execve(argv[0], argv.data(), envp.data());
  }
  write_failure("korva: cannot start ", argv[0], errno);
  _exit(kCannotStart);
}

}  // namespace

pid_t start_child(const ChildStart& start) {
  std::vector<char*> argv;
  for (const std::string& argument : start.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (start.environment != nullptr) {
    for (const std::string& entry : *start.environment) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
  }
  // vfork: the parent's pages are not copied for a child that only sets
  // itself up and execs, and the parent goes on once the child has its own
  // group and the terminal, so the parent need not set them too.
  const pid_t pid = vfork();
  if (pid == 0) {
    become_child(start, argv, envp);
  }
  if (pid < 0) {
    write_all(STDERR_FILENO, std::string("korva: cannot start a process: ") +
                                 std::strerror(errno) + "\n");
  }
  return pid;
}

}  // namespace korva::platform
