// Children by posix_spawn where the C library can set up everything a child
// needs before its program starts: its group, the terminal's foreground
// group, its directory (glibc's file actions). Elsewhere, and for a child
// that must start with SIGCHLD ignored (posix_spawn can give a signal its
// default action, never make it ignored), a child of vfork does the same
// steps itself. A child gets every signal action its parent has, but for a
// handler, which becomes the default.
#include "host/child_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "host/unique_fd.h"

#if defined(__GLIBC__) && defined(__GLIBC_PREREQ)
#if __GLIBC_PREREQ(2, 35)
#define KORVA_SPAWN_HAS_TERMINAL_AND_DIRECTORY 1
#endif
#endif

namespace korva::host {

namespace {

using Failure = StartedChild::Failure;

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

// What a child of vfork leaves in its parent's memory, which it shares
// until its program starts: the step that failed, or nothing. The parent
// goes on only once the child has started its program or ended, so this
// needs no descriptor, where the limit on open files may leave none.
struct ChildReport {
  volatile Failure failure = Failure::kNone;
  volatile int cause = 0;
};

// The child's side of a vfork start: its own process group and the
// terminal, SIGCHLD's action, the mask, the directory, then the program. It
// runs in the parent's memory, so it allocates nothing and changes no
// object of the parent's but `report`: it only makes system calls. Only
// returns by ending the child.
[[noreturn]] void become_child(const ChildStart& start, const ExecLists& lists,
                               ChildReport& report) {
  struct sigaction child_signal {};
  child_signal.sa_handler = start.is_child_signal_ignored ? SIG_IGN : SIG_DFL;
  sigemptyset(&child_signal.sa_mask);
  sigaction(SIGCHLD, &child_signal, nullptr);
  if (start.has_own_group) {
    setpgid(0, 0);
    if (start.terminal >= 0) {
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
  for (const int kept : start.kept_descriptors) {
    fcntl(kept, F_SETFD, 0);
  }
  if ((start.directory_fd >= 0 ? fchdir(start.directory_fd)
                               : chdir(start.directory.c_str())) != 0) {
    report.cause = errno;
    report.failure = Failure::kDirectory;
    _exit(127);
  }
  execve(lists.argv[0], lists.argv.data(), lists.environment());
  report.cause = errno;
  report.failure = Failure::kProgram;
  _exit(127);
}

// Why a held directory cannot be entered (an errno), or 0 where it can: one
// that was removed has no name left to start in, and a child needs search
// permission there.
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

StartedChild start_by_vfork(const ChildStart& start, const ExecLists& lists) {
  if (start.directory_fd >= 0) {
    if (const int problem = held_directory_problem(start.directory_fd)) {
      return {-1, Failure::kDirectory, problem};
    }
  }
  ChildReport report;
  // vfork: the parent's pages are not copied for a child that only sets
  // itself up and execs, and the parent goes on once the child has its
  // group and the terminal.
  const pid_t pid = vfork();
  if (pid == 0) {
    become_child(start, lists, report);
  }
  if (pid < 0) {
    return {-1, Failure::kProcess, errno};
  }
  if (report.failure == Failure::kNone) {
    return {pid, Failure::kNone, 0};
  }
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {-1, report.failure, report.cause};
}

#ifdef KORVA_SPAWN_HAS_TERMINAL_AND_DIRECTORY

// The directory opened by its parent, so that a directory that cannot be
// entered is told apart from a program that cannot start. Opening "DIR/."
// asks for what chdir asks: search permission along the path and on the
// directory itself.
int open_directory(const std::string& directory) {
  const std::string entered = directory.empty() ? directory : directory + "/.";
  return open(entered.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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

// The steps in the order the vfork child takes them: the group (an
// attribute, set before the file actions), the terminal, the directory, and
// the mask, which the C library sets last, just before the program.
// The C library keeps the signals below SIGRTMIN for itself, and its
// posix_spawn starts the program with them ignored unless they are in the
// set given their default action, which its sigaddset refuses them. So
// their bits are set by hand, for those this process does not ignore: the
// program then gets them as a child of fork and exec would. Nothing where
// /proc does not tell which signals this process ignores.
std::optional<std::uint64_t> ignored_signals() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigIgn:")) {
      try {
        return std::stoull(line.substr(7), nullptr, 16);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

bool add_library_signals_not_ignored(sigset_t& set) {
  const std::optional<std::uint64_t> ignored = ignored_signals();
  if (!ignored) {
    return false;
  }
  constexpr int kWordBits = 8 * sizeof set.__val[0];
  for (int number = __SIGRTMIN; number < SIGRTMIN; ++number) {
    if (((*ignored >> (number - 1)) & 1U) == 0) {
      set.__val[(number - 1) / kWordBits] |= 1UL << ((number - 1) % kWordBits);
    }
  }
  return true;
}

StartedChild start_by_spawn(const ChildStart& start, const ExecLists& lists) {
  SpawnSetup setup;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t to_default;
  sigemptyset(&to_default);
  sigaddset(&to_default, SIGCHLD);
  if (!add_library_signals_not_ignored(to_default)) {
    return start_by_vfork(start, lists);
  }
  // Where no descriptor is left for the directory, the vfork child, which
  // needs none, enters it itself.
  const UniqueFd opened(
      start.directory_fd >= 0 ? -1 : open_directory(start.directory));
  if (start.directory_fd < 0 && !opened.is_open()) {
    if (errno == EMFILE || errno == ENFILE) {
      return start_by_vfork(start, lists);
    }
    return {-1, Failure::kDirectory, errno};
  }
  if (start.directory_fd >= 0) {
    if (const int problem = held_directory_problem(start.directory_fd)) {
      return {-1, Failure::kDirectory, problem};
    }
  }
  const int directory =
      start.directory_fd >= 0 ? start.directory_fd : opened.get();
  int error = posix_spawnattr_setsigdefault(&setup.attributes, &to_default);
  if (error == 0) {
    error = posix_spawnattr_setsigmask(&setup.attributes, &start.mask);
  }
  if (start.has_own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (error == 0) {
      error = posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    if (error == 0 && start.terminal >= 0) {
      error = posix_spawn_file_actions_addtcsetpgrp_np(&setup.actions,
                                                       start.terminal);
    }
  }
  if (error == 0) {
    error = posix_spawnattr_setflags(&setup.attributes, flags);
  }
  if (error == 0) {
    error = posix_spawn_file_actions_addfchdir_np(&setup.actions, directory);
  }
  // A descriptor given to itself loses its close-on-exec flag.
  for (const int kept : start.kept_descriptors) {
    if (error == 0) {
      error = posix_spawn_file_actions_adddup2(&setup.actions, kept, kept);
    }
  }
  if (error != 0) {
    return {-1, Failure::kProcess, error};
  }
  pid_t pid = -1;
  error = posix_spawn(&pid, lists.argv[0], &setup.actions, &setup.attributes,
                      lists.argv.data(), lists.environment());
  if (error != 0) {
    // The directory was open and searchable: what failed is the program.
    return {-1, Failure::kProgram, error};
  }
  return {pid, Failure::kNone, 0};
}
#endif

}  // namespace

StartedChild start_child(const ChildStart& start) {
  const ExecLists lists(start);
#ifdef KORVA_SPAWN_HAS_TERMINAL_AND_DIRECTORY
  if (!start.is_child_signal_ignored) {
    return start_by_spawn(start, lists);
  }
#endif
  return start_by_vfork(start, lists);
}

}  // namespace korva::host
