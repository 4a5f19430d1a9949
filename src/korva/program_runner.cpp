// The real runner on POSIX: children by fork and exec, the terminal by
// termios. The only file of the wrapper that calls the host directly.
#include "korva/program_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The child's side of a start: its own signal dispositions back, the
// directory, then the program. Only returns by ending the child.
[[noreturn]] void become_child(const std::vector<char*>& argv,
                               const std::string& directory,
                               const struct sigaction& old_interrupt,
                               const struct sigaction& old_quit) {
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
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

// Runs `program` with `arguments` in `directory` and waits for it. A child
// killed by a signal gives 128 + the signal's number, as the shell reports it.
int run_child(const std::vector<std::string>& arguments,
              const std::filesystem::path& directory) {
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

  int exit_code = kCannotStart;
  const pid_t pid = fork();
  if (pid == 0) {
    become_child(argv, directory_name, old_interrupt, old_quit);
  }
  if (pid < 0) {
    write_all(STDERR_FILENO, std::string("korva: cannot start a process: ") +
                                 std::strerror(errno) + "\n");
  } else {
    int status = 0;
    pid_t waited = 0;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) {
      exit_code = WEXITSTATUS(status);
    } else if (waited == pid && WIFSIGNALED(status)) {
      exit_code = 128 + WTERMSIG(status);
    }
  }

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
  const int exit_code = run_child({menu_program_->string()}, directory);
  restore_terminal_mode();
  return exit_code;
}

int PosixProgramRunner::run_shell(std::string_view command_line,
                                  const std::filesystem::path& directory) {
  restore_terminal_mode();
  const int exit_code =
      run_child({"/bin/sh", "-c", std::string(command_line)}, directory);
  restore_terminal_mode();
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
  RawModeForOneKey raw_mode;
  if (!raw_mode.is_raw()) {
    return;
  }
  char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(STDIN_FILENO, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) {
    drop_rest_of_key();
  }
}

void PosixProgramRunner::restore_terminal_mode() {
  if (normal_mode_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &normal_mode_->mode);
  }
}

}  // namespace korva::wrapper
