// The real runner on POSIX: children by fork and exec, the terminal by
// termios and the terminal's foreground process group. With
// hand_off_files.cpp and hand_off_place.cpp, the only files of the wrapper
// that call the host directly.
#include "korva/program_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hand_off_contract.h"
#include "platform/terminal_type.h"

namespace korva::wrapper {

namespace {

constexpr int kCannotEnterDirectory = 126;
constexpr int kCannotStart = 127;
// A menu that cannot be found or started is korva's own failure, not the
// menu's: korva ends with 1, as it does whenever it cannot do its part.
constexpr int kKorvaFailure = 1;
constexpr char kClearAndHome[] = "\x1b[H\x1b[2J";
// What ends korva from outside, held back from the start: Ctrl-C and the
// quit key too, which reach korva itself while it shows a file or echoes a
// line. Dying there at once would leave the hand-off directory behind.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// "WHAT NAME: cause" on standard error, in pieces, so that nothing is
// allocated: a child started by vfork shares korva's heap.
void write_failure(std::string_view what, std::string_view name, int cause) {
  write_all(STDERR_FILENO, what);
  write_all(STDERR_FILENO, name);
  write_all(STDERR_FILENO, ": ");
  write_all(STDERR_FILENO, std::strerror(cause));
  write_all(STDERR_FILENO, "\n");
}

// Signals that end korva from outside. The runner holds them back for as
// long as it lives, and while a child runs or a key is awaited takes them
// from a signalfd, so that it can pass them on to the child, wait for it and
// put the terminal back before korva ends: dying at once would leave the
// child running on the terminal, the terminal in the child's raw mode and
// the hand-off directory behind.
class HeldSignals {
 public:
  explicit HeldSignals(std::initializer_list<int> numbers) {
    sigemptyset(&held_);
    for (const int number : numbers) {
      sigaddset(&held_, number);
    }
    sigprocmask(SIG_BLOCK, &held_, &mask_before_);
    fd_ = signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  // A signal that arrived and was not taken stays pending: the runner's
  // ending signals for the next wait, any other one takes its own action now.
  ~HeldSignals() {
    if (fd_ >= 0) {
      close(fd_);
    }
    sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  int fd() const { return fd_; }

  // The next held signal that has arrived, or 0 when none waits.
  int take() {
    signalfd_siginfo info{};
    if (fd_ < 0 || ::read(fd_, &info, sizeof info) != sizeof info) {
      return 0;
    }
    return static_cast<int>(info.ssi_signo);
  }

 private:
  sigset_t held_{};
  sigset_t mask_before_{};
  int fd_ = -1;
};

// SIGTTOU held back for a moment: a process outside the terminal's
// foreground group may then hand the terminal on, as a shell does.
class TerminalHandOver {
 public:
  TerminalHandOver() {
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, SIGTTOU);
    sigprocmask(SIG_BLOCK, &just_this, &mask_before_);
  }
  ~TerminalHandOver() { sigprocmask(SIG_SETMASK, &mask_before_, nullptr); }
  TerminalHandOver(const TerminalHandOver&) = delete;
  TerminalHandOver& operator=(const TerminalHandOver&) = delete;

 private:
  sigset_t mask_before_{};
};

// Makes `group` the terminal's foreground group; nothing without a terminal.
void give_terminal(int terminal, pid_t group) {
  if (terminal >= 0) {
    const TerminalHandOver hand_over;
    tcsetpgrp(terminal, group);
  }
}

// How a child is started: its program, its environment and what it gets
// back of korva's own state before exec.
struct ChildStart {
  std::vector<char*> argv;
  std::vector<char*> envp;  // empty: korva's own environment
  std::string directory;
  bool is_job = false;
  int terminal = -1;  // the terminal a job is given, or -1
  struct sigaction old_interrupt {};
  struct sigaction old_quit {};
  sigset_t mask{};
};

// The child's side of a start: a job's own process group and the terminal,
// its signal dispositions and mask back, the directory, then the program.
// It runs in korva's memory (vfork), so it allocates nothing and changes no
// object of korva's: it only makes system calls and writes what it has.
// Only returns by ending the child.
[[noreturn]] void become_child(const ChildStart& start) {
  if (start.is_job) {
    setpgid(0, 0);
    give_terminal(start.terminal, getpid());
  }
  sigaction(SIGINT, &start.old_interrupt, nullptr);
  sigaction(SIGQUIT, &start.old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &start.mask, nullptr);
  if (chdir(start.directory.c_str()) != 0) {
    write_failure("korva: cannot enter ", start.directory, errno);
    _exit(kCannotEnterDirectory);
  }
  if (start.envp.empty()) {
    execv(start.argv[0], start.argv.data());
  } else {
    execve(start.argv[0], start.argv.data(), start.envp.data());
  }
  write_failure("korva: cannot start ", start.argv[0], errno);
  _exit(kCannotStart);
}

// Passes an ending signal on to the child. A job gets it in its whole group,
// so that it also reaches the programs of a command line (the shell that
// waits for them would end and leave them running on the terminal), and is
// continued should it be stopped. The menu runs in korva's group: when korva
// leads it, the group is korva's own job and gets the signal; otherwise the
// group holds whoever started korva too, and only the menu is told.
void pass_on(int number, pid_t child, bool is_job) {
  if (is_job) {
    kill(-child, number);
    kill(-child, SIGCONT);
  } else {
    kill(getpgrp() == getpid() ? 0 : child, number);
  }
}

}  // namespace

struct PosixProgramRunner::Host {
  std::optional<termios> normal_mode;  // nothing without a terminal
  int terminal = -1;  // the terminal korva hands to its jobs, or -1
  pid_t korva_group = 0;
  bool is_background = false;
  sigset_t mask_at_start{};  // what every child gets back
  // The menu's environment: korva's own, then what this start tells it.
  std::vector<std::string> menu_environment;
  std::size_t inherited_entries = 0;
  bool has_menu_environment = false;

  // Takes the terminal back from a job that has stopped, stops korva as a
  // whole as a job-control shell's job stops, and once korva goes on (or at
  // once, where nothing can stop it: no terminal, or no job control above
  // it) gives the terminal back to the job and continues it.
  void on_job_stopped(pid_t job) {
    termios job_mode{};
    const bool has_job_mode =
        terminal >= 0 && tcgetattr(terminal, &job_mode) == 0;
    give_terminal(terminal, korva_group);
    restore_terminal_mode();
    struct sigaction stop_action {};
    sigaction(SIGTSTP, nullptr, &stop_action);
    if (terminal >= 0 && stop_action.sa_handler == SIG_DFL) {
      // The kernel drops it where korva's group is orphaned: no shell would
      // ever continue it.
      kill(0, SIGTSTP);
    }
    give_terminal(terminal, job);
    if (has_job_mode) {
      const TerminalHandOver hand_over;
      tcsetattr(terminal, TCSADRAIN, &job_mode);
    }
    kill(-job, SIGCONT);
  }

  void restore_terminal_mode() {
    if (normal_mode) {
      const TerminalHandOver hand_over;
      tcsetattr(STDIN_FILENO, TCSANOW, &*normal_mode);
    }
  }

  // Waits for the child `pid`, passing on to it each ending signal that
  // korva receives meanwhile (once: korva's own copy of one sent to its group
  // comes back); the last such signal goes to `ending_signal`.
  int wait_for_child(pid_t pid, bool is_job, HeldSignals& held,
                     int& ending_signal) {
    // Without a signalfd, nothing would wake the wait: block in waitpid.
    const int options =
        (held.fd() < 0 ? 0 : WNOHANG) | (is_job ? WUNTRACED : 0);
    sigset_t passed_on;
    sigemptyset(&passed_on);
    for (;;) {
      int status = 0;
      const pid_t waited = waitpid(pid, &status, options);
      if (waited == pid && WIFEXITED(status)) {
        return WEXITSTATUS(status);
      }
      if (waited == pid && WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
      }
      if (waited == pid && WIFSTOPPED(status)) {
        on_job_stopped(pid);
        continue;
      }
      if (waited < 0 && errno != EINTR) {
        return kCannotStart;
      }
      pollfd signals{held.fd(), POLLIN, 0};
      if (poll(&signals, 1, -1) < 0 && errno != EINTR) {
        return kCannotStart;
      }
      for (int number = held.take(); number != 0; number = held.take()) {
        if (number == SIGCHLD || sigismember(&passed_on, number) == 1) {
          continue;
        }
        ending_signal = number;
        sigaddset(&passed_on, number);
        pass_on(number, pid, is_job);
      }
    }
  }

  // Runs `start` and waits for it. A child killed by a signal gives 128 +
  // the signal's number, as the shell reports it.
  int run_child(ChildStart& start, HeldSignals& held, int& ending_signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &start.old_interrupt);
    sigaction(SIGQUIT, &ignore, &start.old_quit);
    // An ignored SIGCHLD would never tell the wait that the child has ended.
    struct sigaction report_child {};
    report_child.sa_handler = SIG_DFL;
    sigemptyset(&report_child.sa_mask);
    struct sigaction old_child {};
    sigaction(SIGCHLD, &report_child, &old_child);
    start.mask = mask_at_start;
    start.terminal = terminal;

    int exit_code = kCannotStart;
    // vfork: korva's pages are not copied for a child that only sets itself
    // up and execs, and korva goes on once the child has its own group and
    // the terminal, so korva need not set them too.
    const pid_t pid = vfork();
    if (pid == 0) {
      sigaction(SIGCHLD, &old_child, nullptr);
      become_child(start);
    }
    if (pid < 0) {
      write_all(STDERR_FILENO, std::string("korva: cannot start a process: ") +
                                   std::strerror(errno) + "\n");
    } else {
      exit_code = wait_for_child(pid, start.is_job, held, ending_signal);
    }

    sigaction(SIGCHLD, &old_child, nullptr);
    sigaction(SIGINT, &start.old_interrupt, nullptr);
    sigaction(SIGQUIT, &start.old_quit, nullptr);
    return exit_code;
  }
};

namespace {

// Raw mode for one key: no line buffering, no echo, Ctrl-C is a key like any
// other. Restores the mode it found on every way out.
class RawModeForOneKey {
 public:
  RawModeForOneKey() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    is_raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawModeForOneKey() {
    if (is_raw_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
  }
  RawModeForOneKey(const RawModeForOneKey&) = delete;
  RawModeForOneKey& operator=(const RawModeForOneKey&) = delete;

  bool is_raw() const { return is_raw_; }

 private:
  termios saved_{};
  bool is_raw_ = false;
};

// A function key sends several bytes; the ones after the first would reach
// the menu as keys of their own, so they are read and dropped here.
void drop_rest_of_key() {
  constexpr int kMomentMs = 30;
  constexpr int kMostReads = 64;
  char bytes[64];
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (int reads = 0; reads < kMostReads; ++reads) {
    if (poll(&input, 1, kMomentMs) <= 0 ||
        ::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
      return;
    }
  }
}

// An ending signal that came while korva itself was busy (Ctrl-C while
// TYPE shows a long file), taken so that korva can end by it once it has let
// go of everything; 0 when none came.
int take_pending_ending_signal() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (const int number : kEndingSignals) {
    if (sigismember(&pending, number) == 1) {
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, number);
      const timespec no_wait{};
      sigtimedwait(&just_this, nullptr, &no_wait);
      return number;
    }
  }
  return 0;
}

// Waits for a key, or for an ending signal, which it gives back (0 for a
// key, or when the terminal has gone).
int wait_for_key_or_signal(HeldSignals& held) {
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {held.fd(), POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return 0;
    }
    if (watched[1].revents != 0) {
      return held.take();
    }
    if (watched[0].revents != 0) {
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) == 1) {
        drop_rest_of_key();
      }
      return 0;
    }
  }
}

}  // namespace

PosixProgramRunner::PosixProgramRunner(
    std::optional<std::filesystem::path> menu_program,
    std::string places_searched)
    : menu_program_(std::move(menu_program)),
      places_searched_(std::move(places_searched)),
      host_(std::make_unique<Host>()) {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : kEndingSignals) {
    sigaddset(&ending, number);
  }
  sigprocmask(SIG_BLOCK, &ending, &host_->mask_at_start);
  termios mode{};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) {
    host_->normal_mode = mode;
    // Only korva's controlling terminal has a foreground group to hand on.
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    host_->korva_group = getpgrp();
    if (foreground == host_->korva_group) {
      host_->terminal = STDIN_FILENO;
    } else if (foreground > 0) {
      host_->is_background = true;
    }
  }
}

// An ending signal that came after the last wait takes its action now, once
// everything korva held has been let go.
PosixProgramRunner::~PosixProgramRunner() {
  sigprocmask(SIG_SETMASK, &host_->mask_at_start, nullptr);
}

void PosixProgramRunner::end_by_signal(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + number);  // a signal that does not end a process
}

int PosixProgramRunner::run_menu(const std::filesystem::path& directory,
                                 const MenuSettings& settings) {
  if (!menu_program_) {
    write_all(STDERR_FILENO,
              "korva: cannot find the menu program; looked for " +
                  places_searched_ + "\n");
    return kKorvaFailure;
  }
  // korva's environment without what it tells the menu, made at the first
  // start (korva never changes its own), then what it tells this time.
  const std::string hand_off_prefix =
      std::string(hand_off::kHandOffDirectoryVariable) + "=";
  const std::string locked_prefix =
      std::string(hand_off::kLockedVariable) + "=";
  const std::string idle_prefix =
      std::string(hand_off::kIdleLogoutVariable) + "=";
  std::vector<std::string>& environment = host_->menu_environment;
  if (!host_->has_menu_environment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with(hand_off_prefix) &&
          !text.starts_with(locked_prefix) && !text.starts_with(idle_prefix)) {
        environment.emplace_back(text);
      }
    }
    host_->inherited_entries = environment.size();
    host_->has_menu_environment = true;
  }
  environment.resize(host_->inherited_entries);
  if (settings.hand_off_directory) {
    environment.push_back(hand_off_prefix +
                          settings.hand_off_directory->string());
  }
  if (settings.is_locked) {
    environment.push_back(locked_prefix + "1");
  }
  if (settings.idle_seconds > 0) {
    environment.push_back(idle_prefix + std::to_string(settings.idle_seconds));
  }
  const int exit_code =
      run_and_wait({menu_program_->string()}, directory, false, &environment);
  const bool has_not_started =
      exit_code == kCannotStart || exit_code == kCannotEnterDirectory;
  return has_not_started ? kKorvaFailure : exit_code;
}

int PosixProgramRunner::run_shell(std::string_view command_line,
                                  const std::filesystem::path& directory) {
  restore_terminal_mode();
  return run_and_wait({"/bin/sh", "-c", std::string(command_line)}, directory,
                      true, nullptr);
}

int PosixProgramRunner::run_and_wait(
    const std::vector<std::string>& arguments,
    const std::filesystem::path& directory, bool is_job,
    const std::vector<std::string>* environment) {
  ChildStart start;
  for (const std::string& argument : arguments) {
    start.argv.push_back(const_cast<char*>(argument.c_str()));
  }
  start.argv.push_back(nullptr);
  if (environment != nullptr) {
    for (const std::string& entry : *environment) {
      start.envp.push_back(const_cast<char*>(entry.c_str()));
    }
    start.envp.push_back(nullptr);
  }
  start.directory = directory.string();
  start.is_job = is_job;

  int ending_signal = 0;
  int exit_code = 0;
  {
    HeldSignals held({SIGTERM, SIGHUP, SIGCHLD});
    exit_code = host_->run_child(start, held, ending_signal);
    if (is_job) {
      give_terminal(host_->terminal, host_->korva_group);
    }
    restore_terminal_mode();
  }
  if (ending_signal != 0) {
    throw EndedBySignal{ending_signal};
  }
  return exit_code;
}

void PosixProgramRunner::write_text(std::string_view text) {
  write_all(STDOUT_FILENO, text);
  if (const int number = take_pending_ending_signal()) {
    throw EndedBySignal{number};
  }
}

void PosixProgramRunner::clear_screen() {
  if (isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, kClearAndHome);
  }
}

void PosixProgramRunner::wait_for_key() {
  // Outside raw mode Ctrl-C would be a signal; in it, these come only from
  // another process, and must not leave the terminal raw.
  int ending_signal = 0;
  {
    HeldSignals held({SIGTERM, SIGHUP, SIGINT, SIGQUIT});
    RawModeForOneKey raw_mode;
    if (!raw_mode.is_raw()) {
      return;
    }
    ending_signal = wait_for_key_or_signal(held);
  }
  if (ending_signal != 0) {
    throw EndedBySignal{ending_signal};
  }
}

bool PosixProgramRunner::is_background_job() const {
  return host_->is_background;
}

std::optional<std::string> PosixProgramRunner::terminal_problem() const {
  return platform::menu_terminal_problem();
}

void PosixProgramRunner::restore_terminal_mode() {
  host_->restore_terminal_mode();
}

}  // namespace korva::wrapper
