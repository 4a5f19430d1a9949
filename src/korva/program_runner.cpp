// The real runner on POSIX: children by fork and exec, the terminal by
// termios. The only file of the wrapper that calls the host directly.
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
#include <vector>

namespace korva::wrapper {

struct PosixProgramRunner::TerminalMode {
  termios mode;
};

namespace {

constexpr int kCannotEnterDirectory = 126;
constexpr int kCannotStart = 127;
constexpr char kClearAndHome[] = "\x1b[H\x1b[2J";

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

// Signals that end korva from outside. While a child runs or a key is
// awaited, korva holds them back and takes them from a signalfd instead, so
// that it can pass them on to the child, wait for it and put the terminal
// back before it ends: dying at once would leave the child running on the
// terminal and the terminal in the child's raw mode.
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
  // A signal still held then takes its own action, after the caller has put
  // the terminal back.
  ~HeldSignals() {
    if (fd_ >= 0) {
      close(fd_);
    }
    sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  int fd() const { return fd_; }
  // The signal mask korva had before; a child gets it back before exec.
  const sigset_t& mask_before() const { return mask_before_; }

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

// Lets a signal that was held back do what it would have done at once: with
// its default action, end korva.
void end_by_signal(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// The child's side of a start: its own signal dispositions and mask back,
// the directory, then the program. Only returns by ending the child.
[[noreturn]] void become_child(const std::vector<char*>& argv,
                               const std::string& directory,
                               const struct sigaction& old_interrupt,
                               const struct sigaction& old_quit,
                               const sigset_t& old_mask) {
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (chdir(directory.c_str()) != 0) {
    const std::string message =
        "korva: cannot enter " + directory + ": " + std::strerror(errno) + "\n";
    write_all(STDERR_FILENO, message);
    _exit(kCannotEnterDirectory);
  }
  execv(argv[0], argv.data());
  const std::string message = std::string("korva: cannot start ") + argv[0] +
                              ": " + std::strerror(errno) + "\n";
  write_all(STDERR_FILENO, message);
  _exit(kCannotStart);
}

// Passes an ending signal on to the child. When korva leads its process
// group, the group is korva's own job, and the signal goes to all of it, so
// that it also reaches the programs of a command line: the shell that waits
// for them would end, and leave them running on the terminal. Otherwise the
// group holds whoever started korva too, and only the child is told.
void pass_on(int number, pid_t child) {
  kill(getpgrp() == getpid() ? 0 : child, number);
}

// Waits for the child `pid`, passing on to it each ending signal that korva
// receives meanwhile (once: korva's own copy of one sent to its group comes
// back); the last such signal goes to `ending_signal`.
int wait_for_child(pid_t pid, HeldSignals& held, int& ending_signal) {
  // Without a signalfd, nothing would wake the wait: block in waitpid.
  const int options = held.fd() < 0 ? 0 : WNOHANG;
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
      pass_on(number, pid);
    }
  }
}

// Runs `program` with `arguments` in `directory` and waits for it. A child
// killed by a signal gives 128 + the signal's number, as the shell reports it.
int run_child(const std::vector<std::string>& arguments,
              const std::filesystem::path& directory, HeldSignals& held,
              int& ending_signal) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const std::string directory_name = directory.string();

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt {};
  struct sigaction old_quit {};
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // An ignored SIGCHLD would never tell the wait that the child has ended.
  struct sigaction report_child {};
  report_child.sa_handler = SIG_DFL;
  sigemptyset(&report_child.sa_mask);
  struct sigaction old_child {};
  sigaction(SIGCHLD, &report_child, &old_child);

  int exit_code = kCannotStart;
  const pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGCHLD, &old_child, nullptr);
    become_child(argv, directory_name, old_interrupt, old_quit,
                 held.mask_before());
  }
  if (pid < 0) {
    write_all(STDERR_FILENO, std::string("korva: cannot start a process: ") +
                                 std::strerror(errno) + "\n");
  } else {
    exit_code = wait_for_child(pid, held, ending_signal);
  }

  sigaction(SIGCHLD, &old_child, nullptr);
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return exit_code;
}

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
      places_searched_(std::move(places_searched)) {
  termios mode{};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0) {
    normal_mode_ = std::make_unique<TerminalMode>(TerminalMode{mode});
  }
}

PosixProgramRunner::~PosixProgramRunner() = default;

int PosixProgramRunner::run_menu(const std::filesystem::path& directory) {
  if (!menu_program_) {
    write_all(STDERR_FILENO,
              "korva: cannot find the menu program; looked for " +
                  places_searched_ + "\n");
    return kCannotStart;
  }
  return run_and_wait({menu_program_->string()}, directory);
}

int PosixProgramRunner::run_shell(std::string_view command_line,
                                  const std::filesystem::path& directory) {
  restore_terminal_mode();
  return run_and_wait({"/bin/sh", "-c", std::string(command_line)}, directory);
}

int PosixProgramRunner::run_and_wait(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& directory) {
  HeldSignals held({SIGTERM, SIGHUP, SIGCHLD});
  int ending_signal = 0;
  const int exit_code = run_child(arguments, directory, held, ending_signal);
  restore_terminal_mode();
  if (ending_signal != 0) {
    end_by_signal(ending_signal);
  }
  return exit_code;
}

void PosixProgramRunner::write_text(std::string_view text) {
  write_all(STDOUT_FILENO, text);
}

void PosixProgramRunner::clear_screen() {
  if (isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, kClearAndHome);
  }
}

void PosixProgramRunner::wait_for_key() {
  // Outside raw mode Ctrl-C would be a signal; in it, these come only from
  // another process, and must not leave the terminal raw.
  HeldSignals held({SIGTERM, SIGHUP, SIGINT, SIGQUIT});
  int ending_signal = 0;
  {
    RawModeForOneKey raw_mode;
    if (!raw_mode.is_raw()) {
      return;
    }
    ending_signal = wait_for_key_or_signal(held);
  }
  if (ending_signal != 0) {
    end_by_signal(ending_signal);
  }
}

void PosixProgramRunner::restore_terminal_mode() {
  if (normal_mode_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &normal_mode_->mode);
  }
}

}  // namespace korva::wrapper
