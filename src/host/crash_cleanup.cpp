// The crash handler and the little it may touch: fixed storage written
// before a flag says it may be read, so that a signal in the middle of a
// registration finds either the old state or the new one.
#include "host/crash_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

#include "host/ending_signals.h"
#include "host/signal_block.h"

namespace korva::host {

namespace {

constexpr int kMostNames = 4;
// The menu is given this long to end (it puts the terminal back itself)
// before it is killed; a job this long before korva goes on ending.
constexpr int kChildWaitSteps = 200;
constexpr long kChildWaitStepNs = 10'000'000;  // 10 ms

struct CrashState {
  volatile std::sig_atomic_t has_terminal = 0;
  int terminal_fd = -1;
  termios modes{};
  volatile std::sig_atomic_t has_directory = 0;
  int directory_fd = -1;
  char directory_name[NAME_MAX + 1] = {};
  char names[kMostNames][NAME_MAX + 1] = {};
  int name_count = 0;
  volatile std::sig_atomic_t child = 0;  // a pid; 0: none
  volatile std::sig_atomic_t is_job = 0;
};
CrashState crash_state;

// The handler's own stack: a stack overflow leaves none to run on.
constexpr std::size_t kStackSize = 64 * 1024;
alignas(16) char crash_stack[kStackSize];

struct PreviousAction {
  int number;
  struct sigaction action;
};
PreviousAction previous_actions[std::size(kCrashSignals)];
stack_t previous_stack{};

// Ends the child that runs: the menu by SIGTERM (it gives the terminal back
// as it ends), a job by the hang-up of its terminal's controlling process;
// each is waited for a moment, and a menu that does not end is killed.
void end_child() {
  const pid_t pid = crash_state.child;
  if (pid <= 0) {
    return;
  }
  const bool is_job = crash_state.is_job != 0;
  kill(is_job ? -pid : pid, is_job ? SIGHUP : SIGTERM);
  kill(is_job ? -pid : pid, SIGCONT);
  const timespec step{0, kChildWaitStepNs};
  for (int i = 0; i < kChildWaitSteps; ++i) {
    const pid_t waited = waitpid(pid, nullptr, WNOHANG);
    if (waited == pid || (waited < 0 && errno != EINTR)) {
      return;
    }
    nanosleep(&step, nullptr);
  }
  if (!is_job) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Takes the terminal back from the job that had it and puts korva's modes
// back, as the runner does after every job.
void restore_terminal() {
  if (crash_state.has_terminal == 0) {
    return;
  }
  const int fd = crash_state.terminal_fd;
  const TerminalHandOver hand_over;
  const pid_t foreground = tcgetpgrp(fd);
  if (crash_state.is_job != 0 && foreground > 0 &&
      foreground == static_cast<pid_t>(crash_state.child)) {
    tcsetpgrp(fd, getpgrp());
  }
  if (tcgetpgrp(fd) == getpgrp()) {
    tcsetattr(fd, TCSANOW, &crash_state.modes);
  }
}

// As the hand-off place removes it, with no allocation: the known files
// through the held descriptor, then the directory from where it lies now.
void remove_directory() {
  if (crash_state.has_directory == 0) {
    return;
  }
  const int fd = crash_state.directory_fd;
  for (int i = 0; i < crash_state.name_count; ++i) {
    unlinkat(fd, crash_state.names[i], 0);
  }
  const int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    return;
  }
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) == 0 &&
      fstatat(parent, crash_state.directory_name, &named,
              AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlinkat(parent, crash_state.directory_name, AT_REMOVEDIR);
  }
  // Raw: a crash handler may call nothing but async-signal-safe functions.
  close(parent);
}

void on_crash(int number) {
  end_child();
  restore_terminal();
  remove_directory();
  // SA_RESETHAND has put the default action back; the signal, blocked while
  // this runs, takes it as the handler returns (a fault of korva's own
  // comes back at once from the same instruction).
  raise(number);
}

}  // namespace

CrashCleanup::CrashCleanup() {
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = kStackSize;
  sigaltstack(&stack, &previous_stack);
  struct sigaction action {};
  action.sa_handler = on_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    previous_actions[i].number = kCrashSignals[i];
    sigaction(kCrashSignals[i], &action, &previous_actions[i].action);
  }
}

CrashCleanup::~CrashCleanup() {
  for (const PreviousAction& previous : previous_actions) {
    sigaction(previous.number, &previous.action, nullptr);
  }
  sigaltstack(&previous_stack, nullptr);
}

void on_crash_restore_terminal(int fd, const termios& modes) {
  crash_state.has_terminal = 0;
  crash_state.terminal_fd = fd;
  crash_state.modes = modes;
  crash_state.has_terminal = 1;
}

void on_crash_remove_directory(int directory_fd, const char* name,
                               const char* const* names, int name_count) {
  crash_state.has_directory = 0;
  if (std::strlen(name) >= sizeof crash_state.directory_name) {
    return;
  }
  crash_state.directory_fd = directory_fd;
  std::strcpy(crash_state.directory_name, name);
  crash_state.name_count = 0;
  for (int i = 0; i < name_count && i < kMostNames; ++i) {
    if (std::strlen(names[i]) < sizeof crash_state.names[i]) {
      std::strcpy(crash_state.names[crash_state.name_count++], names[i]);
    }
  }
  crash_state.has_directory = 1;
}

void forget_crash_directory() { crash_state.has_directory = 0; }

CrashChild::CrashChild(pid_t pid, bool is_job) {
  crash_state.child = 0;
  crash_state.is_job = is_job ? 1 : 0;
  crash_state.child = pid;
}

CrashChild::~CrashChild() { crash_state.child = 0; }

}  // namespace korva::host
