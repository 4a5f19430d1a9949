// Children by posix_spawn, which sets up everything a child needs before its
// program starts: its group, the terminal's foreground group and its
// directory (glibc's file actions), its mask and SIGCHLD's action. It needs
// no descriptor of its own, so it starts a child where the limit on open
// files leaves none.
#include "host/child_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// The terminal's foreground group among the file actions came with 2.35.
#if defined(__GLIBC__) && defined(__GLIBC_PREREQ)
#if !__GLIBC_PREREQ(2, 35)
#error "the child starter needs the GNU C library 2.35 or later"
#endif
#else
#error "the child starter needs the GNU C library 2.35 or later"
#endif

namespace korva::host {

namespace {

// The program's arguments and environment as exec takes them.
struct ExecLists {
  explicit ExecLists(const ChildStart& start) {
    for (const std::string& argument : start.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (start.environment != nullptr) {
      for (const std::string& entry : *start.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
      }
      envp.push_back(nullptr);
    }
  }
  char* const* environment() const {
    return envp.empty() ? environ : envp.data();
  }

  std::vector<char*> argv;
  std::vector<char*> envp;  // empty: this process's own
};

// Why a held directory cannot be entered (an errno), or 0 where it can: one
// that was removed has no name left to start in (fchdir would enter it all
// the same), and a child needs search permission there.
int held_directory_problem(int directory_fd) {
  struct stat st {};
  if (fstat(directory_fd, &st) != 0) {
    return errno;
  }
  if (!S_ISDIR(st.st_mode)) {
    return ENOTDIR;
  }
  if (st.st_nlink == 0) {
    return ENOENT;
  }
  return faccessat(directory_fd, ".", X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Why the directory named `directory` cannot be entered (an errno), or 0
// where it can: "DIR/." asks for what chdir asks, search permission along
// the path and on the directory itself. It needs no descriptor.
int named_directory_problem(const std::string& directory) {
  const std::string entered = directory.empty() ? directory : directory + "/.";
  return faccessat(AT_FDCWD, entered.c_str(), X_OK, AT_EACCESS) == 0 ? 0
                                                                     : errno;
}

// The attributes and file actions of a posix_spawn, let go on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
};

// The attributes and actions in the order the child takes them: the group
// (an attribute, set before the file actions), the terminal, the directory,
// the kept and redirected descriptors, standard input, and the mask, which the
// C library sets last, just before the program. An errno where one cannot be
// set.
int set_up(const ChildStart& start, SpawnSetup& setup) {
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A program cannot wait for its children while SIGCHLD is ignored, so it
  // starts with the default whatever this process does with it. The C
  // library's own signals (below SIGRTMIN) are its own affair: its spawn
  // starts the program with them ignored, and a program of the same library
  // sets them up when it needs them.
  sigset_t to_default;
  sigemptyset(&to_default);
  sigaddset(&to_default, SIGCHLD);
  int error = posix_spawnattr_setsigdefault(&setup.attributes, &to_default);
  if (error == 0) {
    error = posix_spawnattr_setsigmask(&setup.attributes, &start.mask);
  }
  if (start.has_own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (error == 0) {
      error = posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    // The C library's child has every signal blocked until its program
    // starts, SIGTTOU too: it may take the terminal from outside the
    // foreground group, as a shell does.
    if (error == 0 && start.terminal >= 0) {
      error = posix_spawn_file_actions_addtcsetpgrp_np(&setup.actions,
                                                       start.terminal);
    }
  }
  if (error == 0) {
    error = posix_spawnattr_setflags(&setup.attributes, flags);
  }
  if (error == 0) {
    error = start.directory_fd >= 0
                ? posix_spawn_file_actions_addfchdir_np(&setup.actions,
                                                        start.directory_fd)
                : posix_spawn_file_actions_addchdir_np(&setup.actions,
                                                       start.directory.c_str());
  }
  // A descriptor given to itself loses its close-on-exec flag.
  for (const int kept : start.kept_descriptors) {
    if (error == 0) {
      error = posix_spawn_file_actions_adddup2(&setup.actions, kept, kept);
    }
  }
  for (const ChildStart::Redirect& redirect : start.redirects) {
    if (error == 0) {
      error = posix_spawn_file_actions_adddup2(&setup.actions, redirect.from,
                                               redirect.to);
    }
  }
  if (error == 0 && start.reads_nothing) {
    error = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO,
                                             "/dev/null", O_RDONLY, 0);
  }
  return error;
}

}  // namespace

OrSystemError<pid_t> start_child(const ChildStart& start) {
  if (start.directory_fd >= 0) {
    if (const int problem = held_directory_problem(start.directory_fd)) {
      return SystemError{kEnterDirectoryStep, problem};
    }
  }
  SpawnSetup setup;
  if (const int error = set_up(start, setup)) {
    return SystemError{kMakeProcessStep, error};
  }
  const ExecLists lists(start);
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, lists.argv[0], &setup.actions, &setup.attributes,
                  lists.argv.data(), lists.environment());
  if (error == 0) {
    return pid;
  }
  // The C library's child that failed has been waited for. A held directory
  // was there and searchable: what failed is the program. A directory by
  // name is entered first, so where it cannot be, that is what failed.
  if (start.directory_fd < 0) {
    if (const int problem = named_directory_problem(start.directory)) {
      return SystemError{kEnterDirectoryStep, problem};
    }
  }
  return SystemError{kStartProgramStep, error};
}

}  // namespace korva::host
