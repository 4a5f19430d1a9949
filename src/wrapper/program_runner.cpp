// The real runner on POSIX: children by fork and exec, the terminal by
// termios and the terminal's foreground process group. With
// hand_off_files.cpp and hand_off_place.cpp, the only files of the wrapper
// that call the host directly.
#include "wrapper/program_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "host/ending_signals.h"
#include "host/write_all.h"
#include "terminal/terminal_type.h"

namespace korva::wrapper {

namespace {

constexpr int kCannotEnterDirectory = 126;
constexpr int kCannotStart = 127;
// A menu that cannot be found or started is korva's own failure, not the
// menu's: korva ends with kExitFailure, as it does whenever it cannot do its
// part.
using hand_off::kExitFailure;
constexpr char kClearAndHome[] = "\x1b[H\x1b[2J";
using platform::kEndingSignals;
// korva's messages: when one cannot be written there is no one left to tell,
// so what write_all returns is not looked at.
using platform::write_all;

// A SIGPIPE that korva's own write to a closed pipe raised, or a SIGXFSZ
// of one past the file size limit: the write has failed (EPIPE, EFBIG), and
// that is all it means. One sent from outside ends korva as any other
// ending signal does.
bool is_own_write_failure(int number, int sender, int code) {
  return (number == SIGPIPE || number == SIGXFSZ) && code == SI_USER &&
         sender == getpid();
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
  HeldSignals(const sigset_t& ending, std::initializer_list<int> more)
      : held_(ending) {
    for (const int number : more) {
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
    while (fd_ >= 0 && ::read(fd_, &info, sizeof info) == sizeof info) {
      const int number = static_cast<int>(info.ssi_signo);
      if (!is_own_write_failure(number, static_cast<int>(info.ssi_pid),
                                info.ssi_code)) {
        return number;
      }
    }
    return 0;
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
  struct sigaction old_child {};
  sigset_t mask{};
};

// The child's side of a start: a job's own process group and the terminal
// (only while korva's group holds it: never taken from whoever has it),
// korva's starting signal actions and mask, the directory, then the
// program. It runs in korva's memory (vfork), so it allocates nothing and
// changes no object of korva's: it only makes system calls and writes what
// it has. Only returns by ending the child.
[[noreturn]] void become_child(const ChildStart& start) {
  sigaction(SIGCHLD, &start.old_child, nullptr);
  if (start.is_job) {
    const bool has_terminal =
        start.terminal >= 0 && tcgetpgrp(start.terminal) == getpgrp();
    setpgid(0, 0);
    if (has_terminal) {
      give_terminal(start.terminal, getpid());
    }
  }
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

// What the menu holds open at most beside the standard streams: its own
// directory, the hand-off directory and one file. The menu gets the limit
// korva has, and none of korva's descriptors (all close on exec).
constexpr rlim_t kMenuDescriptors = 3;
constexpr rlim_t kStandardStreams = 3;

// Why the menu could not open its files under this process's limit on open
// files (it would stop with "DISK IS FULL" on the first entry file it cannot
// open, an entry that is sound); nothing when it can.
std::optional<std::string> descriptor_problem() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kStandardStreams + kMenuDescriptors) {
    return std::nullopt;
  }
  return "the limit on open files (ulimit -n " +
         std::to_string(limit.rlim_cur) +
         ") leaves the menu too few to open its files; it needs at least " +
         std::to_string(kStandardStreams + kMenuDescriptors);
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

// Drops a SIGCONT that is waiting: the next one then tells that korva was
// stopped and has been continued.
void forget_continue() {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, SIGCONT);
  const timespec no_wait{};
  while (sigtimedwait(&just_this, nullptr, &no_wait) == SIGCONT) {
  }
}

// Whether a SIGCONT has come since forget_continue, taking it.
bool take_continue() {
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, SIGCONT);
  const timespec no_wait{};
  return sigtimedwait(&just_this, nullptr, &no_wait) == SIGCONT;
}

}  // namespace

struct PosixProgramRunner::Host {
  std::optional<termios> normal_mode;  // nothing without a terminal
  int terminal = -1;  // the terminal korva hands to its jobs, or -1
  pid_t korva_group = 0;
  bool is_background = false;
  // korva stops itself when its job stops, as a job of the shell that
  // started it; never as a login shell or its session's leader, where no
  // shell above would ever continue it.
  bool may_stop_itself = false;
  sigset_t mask_at_start{};  // what every child gets back
  sigset_t ending{};         // the ending signals korva holds
  // The mode the job had when it stopped, given back with the terminal.
  std::optional<termios> job_mode;
  // The job goes on without the terminal, after "bg".
  bool is_job_in_background = false;
  // The menu's environment: korva's own, then what this start tells it.
  std::vector<std::string> menu_environment;
  std::size_t inherited_entries = 0;
  bool has_menu_environment = false;

  // Whether korva's own group is the terminal's foreground group now.
  bool holds_terminal() const {
    return terminal >= 0 && tcgetpgrp(terminal) == korva_group;
  }

  // Takes the terminal back from `job` when it still has it, or keeps it
  // where korva's group has it; leaves it alone where another group has
  // been given it (the shell above, after "bg" or "kill %1").
  bool take_terminal_from(pid_t job) {
    if (terminal < 0) {
      return false;
    }
    const pid_t foreground = tcgetpgrp(terminal);
    if (foreground != job && foreground != korva_group) {
      return false;
    }
    give_terminal(terminal, korva_group);
    restore_terminal_mode();
    return true;
  }

  // Stops korva's group as a job of the shell above stops, until that shell
  // continues it. False where the stop did not happen (korva may not stop,
  // or the kernel drops it in a group no shell would ever continue).
  bool stop_until_continued() const {
    if (!may_stop_itself) {
      return false;
    }
    forget_continue();
    kill(0, SIGTSTP);
    return take_continue();
  }

  // Gives the terminal to `job` with the mode it had when it stopped.
  void give_terminal_to_job(pid_t job) {
    give_terminal(terminal, job);
    if (job_mode) {
      const TerminalHandOver hand_over;
      tcsetattr(terminal, TCSADRAIN, &*job_mode);
    }
    is_job_in_background = false;
  }

  // The job has stopped: korva takes the terminal back if the job had it
  // (Ctrl-Z), or wants it while in the background (the job read it after
  // "bg"), and then stops itself. Once korva is continued in the
  // foreground, it gives the terminal back to the job and continues it;
  // continued in the background, the job goes on there without the
  // terminal, as after "bg". Where korva cannot stop, the job is simply
  // continued. An ending signal that came meanwhile is passed on, and the
  // job then ends.
  void on_job_stopped(pid_t job, HeldSignals& held, int& ending_signal,
                      sigset_t& passed_on) {
    termios mode{};
    const bool job_had_terminal = terminal >= 0 && tcgetpgrp(terminal) == job &&
                                  tcgetattr(terminal, &mode) == 0;
    if (job_had_terminal) {
      job_mode = mode;
      take_terminal_from(job);
    }
    const bool has_stopped =
        (job_had_terminal || !holds_terminal()) && stop_until_continued();
    if (pass_on_arrived(job, true, held, ending_signal, passed_on)) {
      return;
    }
    if (holds_terminal()) {
      give_terminal_to_job(job);
    } else if (!has_stopped && !job_had_terminal && terminal >= 0) {
      // Stopped for want of the terminal while korva could not stop (its
      // group orphaned in the background): continued, the job would only
      // stop again at once, over and over. It waits for an ending signal.
      return;
    } else {
      is_job_in_background = terminal >= 0;
    }
    kill(-job, SIGCONT);
  }

  // After a job has ended: korva takes the terminal back for what comes
  // next. Where it runs in the background (continued with "bg"), it first
  // stops until it is brought to the foreground, as a job that wants the
  // terminal does; ending, it leaves the terminal alone.
  void after_job(pid_t job, HeldSignals& held, int& ending_signal) {
    while (ending_signal == 0 && terminal >= 0 && !holds_terminal() &&
           tcgetpgrp(terminal) != job && stop_until_continued()) {
      for (int number = held.take(); number != 0; number = held.take()) {
        if (number != SIGCHLD && number != SIGCONT) {
          ending_signal = number;
        }
      }
    }
    take_terminal_from(job);
  }

  void restore_terminal_mode() {
    // Only on a terminal korva's group holds: the modes of a terminal that
    // belongs to another job are that job's.
    if (normal_mode && (terminal < 0 || holds_terminal())) {
      const TerminalHandOver hand_over;
      tcsetattr(STDIN_FILENO, TCSANOW, &*normal_mode);
    }
  }

  // Passes each ending signal that has arrived on to the child (once:
  // korva's own copy of one sent to its group comes back); the last one
  // goes to `ending_signal`. Whether any came.
  static bool pass_on_arrived(pid_t child, bool is_job, HeldSignals& held,
                              int& ending_signal, sigset_t& passed_on) {
    bool has_arrived = false;
    for (int number = held.take(); number != 0; number = held.take()) {
      if (number == SIGCHLD || number == SIGCONT ||
          sigismember(&passed_on, number) == 1) {
        continue;
      }
      has_arrived = true;
      ending_signal = number;
      sigaddset(&passed_on, number);
      pass_on(number, child, is_job);
    }
    return has_arrived;
  }

  // Waits for the child `pid`, passing on to it each ending signal that
  // korva receives meanwhile.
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
        on_job_stopped(pid, held, ending_signal, passed_on);
        continue;
      }
      if (waited < 0 && errno != EINTR) {
        return kCannotStart;
      }
      // A shell's "fg" of a job that runs hands it the terminal without a
      // signal: while the job goes on in the background, korva looks now
      // and then whether its group has been given the terminal, and then
      // hands it on to the job.
      constexpr int kForegroundLookMs = 100;
      const int wait_ms = is_job_in_background ? kForegroundLookMs : -1;
      pollfd signals{held.fd(), POLLIN, 0};
      if (poll(&signals, 1, wait_ms) < 0 && errno != EINTR) {
        return kCannotStart;
      }
      pass_on_arrived(pid, is_job, held, ending_signal, passed_on);
      if (is_job_in_background && ending_signal == 0 && holds_terminal()) {
        give_terminal_to_job(pid);
      }
    }
  }

  // Runs `start` and waits for it. A child killed by a signal gives 128 +
  // the signal's number, as the shell reports it.
  int run_child(ChildStart& start, HeldSignals& held, int& ending_signal) {
    // An ignored SIGCHLD would never tell the wait that the child has ended.
    struct sigaction report_child {};
    report_child.sa_handler = SIG_DFL;
    sigemptyset(&report_child.sa_mask);
    sigaction(SIGCHLD, &report_child, &start.old_child);
    start.mask = mask_at_start;
    start.terminal = terminal;
    job_mode.reset();
    is_job_in_background = false;

    int exit_code = kCannotStart;
    // vfork: korva's pages are not copied for a child that only sets itself
    // up and execs, and korva goes on once the child has its own group and
    // the terminal, so korva need not set them too.
    const pid_t pid = vfork();
    if (pid == 0) {
      become_child(start);
    }
    if (pid < 0) {
      write_all(STDERR_FILENO, std::string("korva: cannot start a process: ") +
                                   std::strerror(errno) + "\n");
    } else {
      exit_code = wait_for_child(pid, start.is_job, held, ending_signal);
      if (start.is_job) {
        after_job(pid, held, ending_signal);
      }
    }
    sigaction(SIGCHLD, &start.old_child, nullptr);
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
// go of everything; 0 when none came. A SIGPIPE of korva's own write is
// dropped.
int take_pending_ending_signal(const sigset_t& ending) {
  const timespec no_wait{};
  siginfo_t info{};
  for (;;) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    sigset_t waiting;
    sigemptyset(&waiting);
    for (const int number : kEndingSignals) {
      if (sigismember(&ending, number) == 1 &&
          sigismember(&pending, number) == 1) {
        sigaddset(&waiting, number);
      }
    }
    if (sigisemptyset(&waiting) == 1) {
      return 0;
    }
    const int number = sigtimedwait(&waiting, &info, &no_wait);
    if (number <= 0) {
      return 0;
    }
    if (!is_own_write_failure(number, info.si_pid, info.si_code)) {
      return number;
    }
  }
}

// Waits for a key, or for an ending signal, which it gives back (0 for a
// key, or when the terminal has gone).
int wait_for_key_or_signal(HeldSignals& held, int limit_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(limit_seconds);
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {held.fd(), POLLIN, 0}};
  for (;;) {
    int timeout_ms = -1;
    if (limit_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    const int ready = poll(watched, 2, timeout_ms);
    if (ready == 0) {
      return 0;  // the limit passed: the wait ends as after a key
    }
    if (ready < 0) {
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
    std::string places_searched, bool is_login_shell)
    : menu_program_(std::move(menu_program)),
      places_searched_(std::move(places_searched)),
      host_(std::make_unique<Host>()) {
  // A signal ignored at the start stays ignored, as a shell leaves it (a
  // korva started under nohup keeps on after a hangup), for korva and for
  // its children.
  sigemptyset(&host_->ending);
  for (const int number : kEndingSignals) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      sigaddset(&host_->ending, number);
    }
  }
  sigprocmask(SIG_BLOCK, &host_->ending, &host_->mask_at_start);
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
  struct sigaction stop_action {};
  sigaction(SIGTSTP, nullptr, &stop_action);
  host_->may_stop_itself = host_->terminal >= 0 && !is_login_shell &&
                           getsid(0) != getpid() &&
                           stop_action.sa_handler == SIG_DFL;
}

// An ending signal that came after the last wait takes its action now, once
// everything korva held has been let go; the signal of a failed write of
// korva's own does not.
PosixProgramRunner::~PosixProgramRunner() {
  sigset_t write_failures;
  sigemptyset(&write_failures);
  sigaddset(&write_failures, SIGPIPE);
  sigaddset(&write_failures, SIGXFSZ);
  const timespec no_wait{};
  siginfo_t info{};
  int sent_from_outside = 0;
  for (int number = sigtimedwait(&write_failures, &info, &no_wait); number > 0;
       number = sigtimedwait(&write_failures, &info, &no_wait)) {
    if (!is_own_write_failure(number, info.si_pid, info.si_code)) {
      sent_from_outside = number;
    }
  }
  sigprocmask(SIG_SETMASK, &host_->mask_at_start, nullptr);
  if (sent_from_outside != 0) {
    raise(sent_from_outside);
  }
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
    return kExitFailure;
  }
  if (const auto problem = descriptor_problem()) {
    write_all(STDERR_FILENO, "korva: " + *problem + "\n");
    return kExitFailure;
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
  return has_not_started ? kExitFailure : exit_code;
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
    HeldSignals held(host_->ending, {SIGCHLD, SIGCONT});
    exit_code = host_->run_child(start, held, ending_signal);
    restore_terminal_mode();
  }
  if (ending_signal != 0) {
    throw EndedBySignal{ending_signal};
  }
  return exit_code;
}

void PosixProgramRunner::write_text(std::string_view text) {
  write_all(STDOUT_FILENO, text);
  if (const int number = take_pending_ending_signal(host_->ending)) {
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
    HeldSignals held(host_->ending, {});
    RawModeForOneKey raw_mode;
    if (!raw_mode.is_raw()) {
      return;
    }
    ending_signal = wait_for_key_or_signal(held, key_wait_limit_seconds_);
  }
  if (ending_signal != 0) {
    throw EndedBySignal{ending_signal};
  }
}

void PosixProgramRunner::set_key_wait_limit(int seconds) {
  key_wait_limit_seconds_ = seconds;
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
