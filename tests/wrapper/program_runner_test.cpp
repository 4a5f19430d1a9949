// The real runner's processes: the directory they run in, the exit status
// as the shell reports it, the signal actions and mask korva was started
// with in every child, ending signals sent to korva passed on to the child,
// and a broken pipe of korva's own that ends nothing.
#include "wrapper/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "support/held.h"
#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;

// Korva as a user starts it, with Ctrl-C's default action, even when the
// test program itself was started with the signals ignored.
class DefaultSignalActions {
 public:
  DefaultSignalActions() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_interrupt_);
    sigaction(SIGQUIT, &action, &old_quit_);
  }
  ~DefaultSignalActions() {
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_quit_ {};
};

TEST(PosixProgramRunner, RunsTheShellInTheDirectoryAndReportsItsStatus) {
  struct Case {
    const char* command_line;
    int status;
  };
  const Case kCases[] = {
      {"pwd > where", 0},
      {"pwd > where; exit 3", 3},
      {"pwd > where; kill -TERM $$", 128 + SIGTERM},
      // The child has Ctrl-C's default action, though korva ignores it.
      {"pwd > where; kill -INT $$; exit 0", 128 + SIGINT},
      {"pwd > where; kill -QUIT $$; exit 0", 128 + SIGQUIT},
  };
  const DefaultSignalActions default_actions;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command_line);
    test_support::TempDir directory;
    PosixProgramRunner runner(std::nullopt, "nowhere");
    EXPECT_EQ(
        runner.run_shell(c.command_line, test_support::held(directory.path())),
        c.status);
    EXPECT_EQ(directory.read_file("where"),
              fs::canonical(directory.path()).string() + "\n");
  }
}

TEST(PosixProgramRunner, StartsTheMenuProgramInTheDirectory) {
  test_support::TempDir programs;
  programs.write_file("menu", "#!/bin/sh\npwd > where\nexit 7\n");
  fs::permissions(programs.path() / "menu", fs::perms::owner_exec,
                  fs::perm_options::add);
  test_support::TempDir directory;
  PosixProgramRunner runner(programs.path() / "menu", "nowhere");
  EXPECT_EQ(runner.run_menu(test_support::held(directory.path()), {}), 7);
  EXPECT_EQ(directory.read_file("where"),
            fs::canonical(directory.path()).string() + "\n");
}

TEST(PosixProgramRunner, TellsTheMenuItsHandOffDirectoryLockIdleTimeAndKorva) {
  // What korva was started with never reaches the menu: only what this
  // korva tells it, its own process id among it. The hand-off directory comes
  // as a descriptor the menu holds open, on the directory korva holds.
  setenv("KORVA_HAND_OFF_FD", "0", 1);
  setenv("KORVA_LOCKED", "1", 1);
  setenv("KORVA_IDLE_LOGOUT", "5", 1);
  setenv("KORVA_PID", "1", 1);
  const std::string korva = " korva=" + std::to_string(::getpid()) + "\n";
  test_support::TempDir hand_off;
  const host::HeldDirectory held_hand_off = test_support::held(hand_off.path());
  struct Case {
    const host::HeldDirectory* hand_off_directory;  // null: none
    bool is_locked;
    int idle_seconds;
    std::string seen;
  };
  const Case kCases[] = {
      {nullptr, false, 0, "dir= locked= idle=" + korva},
      {&held_hand_off, true, 300,
       "dir=" + fs::canonical(hand_off.path()).string() + " locked=1 idle=300" +
           korva},
  };
  test_support::TempDir programs;
  programs.write_file(
      "menu",
      "#!/bin/sh\nd=\n[ -z \"$KORVA_HAND_OFF_FD\" ] || "
      "d=$(readlink /proc/$$/fd/$KORVA_HAND_OFF_FD)\necho \"dir=$d "
      "locked=$KORVA_LOCKED idle=$KORVA_IDLE_LOGOUT korva=$KORVA_PID\" > "
      "seen\n");
  fs::permissions(programs.path() / "menu", fs::perms::owner_exec,
                  fs::perm_options::add);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seen);
    test_support::TempDir directory;
    PosixProgramRunner runner(programs.path() / "menu", "nowhere");
    MenuSettings settings;
    settings.hand_off_directory = c.hand_off_directory;
    settings.is_locked = c.is_locked;
    settings.idle_seconds = c.idle_seconds;
    EXPECT_EQ(runner.run_menu(test_support::held(directory.path()), settings),
              0);
    EXPECT_EQ(directory.read_file("seen"), c.seen);
  }
  unsetenv("KORVA_HAND_OFF_FD");
  unsetenv("KORVA_LOCKED");
  unsetenv("KORVA_IDLE_LOGOUT");
  unsetenv("KORVA_PID");
}

TEST(PosixProgramRunner, ContinuesAStoppedCommandWhereNothingCanStopKorva) {
  // Without a terminal there is no job control to hand the stop to: korva
  // stopping too would wait for a continue that never comes.
  class NoTerminal {
   public:
    NoTerminal() : saved_(dup(STDIN_FILENO)) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      close(null);
    }
    ~NoTerminal() {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    }

   private:
    int saved_;
  };
  const NoTerminal no_terminal;
  test_support::TempDir directory;
  PosixProgramRunner runner(std::nullopt, "nowhere");
  EXPECT_EQ(runner.run_shell("kill -TSTP $$; kill -STOP $$; exit 4",
                             test_support::held(directory.path())),
            4);
}

TEST(PosixProgramRunner, RunsACommandInAProcessGroupOfItsOwn) {
  test_support::TempDir directory;
  PosixProgramRunner runner(std::nullopt, "nowhere");
  // Field 5 of the stat line is the process group.
  EXPECT_EQ(runner.run_shell("set -- $(cat /proc/$$/stat); [ \"$5\" = $$ ]",
                             test_support::held(directory.path())),
            0);
  EXPECT_EQ(runner.run_shell("set -- $(cat /proc/$$/stat); [ \"$5\" = " +
                                 std::to_string(getpgrp()) + " ]",
                             test_support::held(directory.path())),
            1);
}

TEST(PosixProgramRunner, GivesKorvaItsOwnSignalActionsBackAfterAChild) {
  const DefaultSignalActions default_actions;
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  test_support::TempDir directory;
  PosixProgramRunner runner(std::nullopt, "nowhere");
  runner.run_shell("true", test_support::held(directory.path()));
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

std::string how_it_ended(int status, const std::string& who) {
  if (WIFSIGNALED(status)) {
    return who + " killed by " + std::to_string(WTERMSIG(status));
  }
  return who + " exited " + std::to_string(WEXITSTATUS(status));
}

// Runs `korva` in a process of its own, either leading its process group
// (as a shell with job control starts it) or below a process that leads the
// group and stands for whoever started korva (make, a script). Tells how
// korva ended, or that the signal reached its starter too.
std::string run_as_korva(bool leads_group, const std::function<void()>& korva) {
  const pid_t starter = fork();
  if (starter == 0) {
    setpgid(0, 0);
    // As main does: the signal ends korva once everything is let go.
    const auto korva_as_main = [&korva] {
      try {
        korva();
      } catch (const EndedBySignal& ended) {
        PosixProgramRunner::end_by_signal(ended.number);
      }
      _exit(0);
    };
    if (leads_group) {
      korva_as_main();
    }
    const pid_t child = fork();
    if (child == 0) {
      korva_as_main();
    }
    int status = 0;
    waitpid(child, &status, 0);
    constexpr int kKilledBase = 100;
    _exit(WIFSIGNALED(status) ? kKilledBase + WTERMSIG(status)
                              : WEXITSTATUS(status));
  }
  int status = 0;
  waitpid(starter, &status, 0);
  if (leads_group || WIFSIGNALED(status)) {
    return how_it_ended(status, leads_group ? "korva" : "starter");
  }
  const int code = WEXITSTATUS(status);
  return code > 100 ? "korva killed by " + std::to_string(code - 100)
                    : "korva exited " + std::to_string(code);
}

// Shell text that sends `signal_name` to `korva`, notes in the file "told"
// that the signal came back to it, and otherwise gives up after a while.
std::string signal_korva_and_wait(const char* signal_name, pid_t korva) {
  return std::string("trap \"echo passed > told; exit 255\" ") + signal_name +
         "; kill -" + signal_name + " " + std::to_string(korva) +
         "; i=0; while [ $i -lt 300 ]; do sleep 0.1 & wait $!; "
         "i=$((i+1)); done";
}

// The file a process that outlives korva may still be writing.
std::string read_when_there(const test_support::TempDir& directory,
                            std::string_view name) {
  for (int tries = 0; tries < 200 && directory.read_file(name).empty();
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return directory.read_file(name);
}

// Dying at once would leave the menu or the command running on the terminal
// and the terminal in raw mode; korva passes the signal on, waits, and only
// then ends by it.
TEST(PosixProgramRunner, PassesAnEndingSignalOnAndThenEndsByIt) {
  struct Case {
    const char* what;
    const char* signal_name;
    int signal;
    bool leads_group;
    bool is_menu;
    std::string expected_end;
  };
  const Case kCases[] = {
      {"the menu", "TERM", SIGTERM, true, true, "korva killed by 15"},
      // Whoever started korva is not signalled along with it.
      {"the menu, korva not leading its group", "HUP", SIGHUP, false, true,
       "korva killed by 1"},
      // The shell of a command line would end and leave its program behind.
      {"a program of a command line", "TERM", SIGTERM, true, false,
       "korva killed by 15"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir programs;
    test_support::TempDir directory;
    const auto korva = [&] {
      const std::string script = signal_korva_and_wait(c.signal_name, getpid());
      if (c.is_menu) {
        programs.write_file("menu", "#!/bin/sh\n" + script + "\n");
        fs::permissions(programs.path() / "menu", fs::perms::owner_exec,
                        fs::perm_options::add);
        PosixProgramRunner runner(programs.path() / "menu", "nowhere");
        runner.run_menu(test_support::held(directory.path()), {});
      } else {
        PosixProgramRunner runner(std::nullopt, "nowhere");
        runner.run_shell("sh -c '" + script + "'; true",
                         test_support::held(directory.path()));
      }
    };
    EXPECT_EQ(run_as_korva(c.leads_group, korva), c.expected_end);
    EXPECT_EQ(read_when_there(directory, "told"), "passed\n");
  }
}

// Ctrl-C while korva itself writes (TYPE of a long help file) must not kill
// it on the spot, which would leave its private hand-off directory behind:
// the runner holds the signal and ends korva by it after the text it wrote.
TEST(PosixProgramRunner, EndsByCtrlCThatCameWhileKorvaWroteOnlyAfterTheText) {
  struct Case {
    const char* signal_name;
    int signal;
  };
  const Case kCases[] = {
      {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
  const DefaultSignalActions default_actions;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.signal_name);
    const auto korva = [&c] {
      PosixProgramRunner runner(std::nullopt, "nowhere");
      raise(c.signal);
      try {
        runner.write_text("");
      } catch (const EndedBySignal& ended) {
        // Korva is still alive here, with nothing let go yet.
        _exit(ended.number == c.signal ? 0 : 1);
      }
      _exit(2);
    };
    EXPECT_EQ(run_as_korva(true, korva), "korva exited 0");
  }
}

// A program that shows its own blocked and ignored signals (the signal lines
// of /proc/self/status) on standard output, started straight from its
// file: a shell in between may change its mask.
constexpr char kShowSignalState[] =
    "#!/usr/bin/env -S grep -hE ^Sig(Blk|Ign) /proc/self/status\n";

// What `program` shows when started by a plain fork and exec: what a child
// of a process in this state gets when nothing is changed on the way. (With
// SIGCHLD ignored the wait ends once the child has.)
std::string signal_state_of_plain_child(const fs::path& program) {
  test_support::TempDir where;
  const pid_t child = fork();
  if (child == 0) {
    const int out = open((where.path() / "state").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return where.read_file("state");
}

constexpr char kIgnoredLabel[] = "SigIgn:\t";

// The SigIgn bits of a signal state; none where it has no such line.
unsigned long long ignored_in(const std::string& state) {
  const std::size_t at = state.find(kIgnoredLabel);
  return at == std::string::npos
             ? 0
             : std::stoull(state.substr(at + std::strlen(kIgnoredLabel), 16),
                           nullptr, 16);
}

constexpr unsigned long long kChildSignalBit = 1ULL << (SIGCHLD - 1);

// A signal state as a child of korva's has it where the plain child had
// `state`: SIGCHLD at its default, and the C library's own signals (below
// SIGRTMIN) ignored, as its spawn leaves them.
std::string as_korva_starts_it(std::string state) {
  const std::size_t at = state.find(kIgnoredLabel);
  if (at == std::string::npos) {
    return state;
  }
  unsigned long long ignored = ignored_in(state) & ~kChildSignalBit;
  for (int number = __SIGRTMIN; number < SIGRTMIN; ++number) {
    ignored |= 1ULL << (number - 1);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", ignored);
  return state.replace(at + std::strlen(kIgnoredLabel), 16, hex);
}

// The menu and the commands start with what korva was started with,
// whatever korva holds back or changes for itself meanwhile: a signal that
// was ignored stays ignored, a blocked one stays blocked, and the ones korva
// holds are let through again. SIGCHLD alone starts at its default, ignored
// though it was: a program cannot wait for its children otherwise.
TEST(PosixProgramRunner, GivesChildrenTheSignalActionsAndMaskItWasStartedWith) {
  const auto korva = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGUSR1, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGCHLD, &ignore, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    test_support::TempDir programs;
    programs.write_file("show", kShowSignalState);
    const fs::path show = programs.path() / "show";
    fs::permissions(show, fs::perms::owner_exec, fs::perm_options::add);
    const std::string plain = signal_state_of_plain_child(show);
    if (plain.find("SigBlk:\t0000000000000800\n") == std::string::npos ||
        (ignored_in(plain) & kChildSignalBit) == 0) {
      _exit(3);  // the test's own premise
    }
    const std::string expected = as_korva_starts_it(plain);
    // A command runs through the shell: the plain child goes through it too
    // (where the shell gives SIGCHLD its default itself).
    programs.write_file("through_shell",
                        "#!/bin/sh\nexec " + show.string() + "\n");
    fs::permissions(programs.path() / "through_shell", fs::perms::owner_exec,
                    fs::perm_options::add);
    const std::string expected_through_shell = as_korva_starts_it(
        signal_state_of_plain_child(programs.path() / "through_shell"));
    test_support::TempDir directory;
    const int out = open((directory.path() / "state").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    PosixProgramRunner runner(show, "nowhere");
    runner.run_menu(test_support::held(directory.path()), {});
    const bool is_same_for_the_menu = directory.read_file("state") == expected;
    const int command_out = open((directory.path() / "command_state").c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(command_out, STDOUT_FILENO);
    runner.run_shell("exec " + show.string(),
                     test_support::held(directory.path()));
    const bool is_same_for_a_command =
        directory.read_file("command_state") == expected_through_shell;
    _exit(is_same_for_the_menu ? (is_same_for_a_command ? 0 : 2) : 1);
  };
  EXPECT_EQ(run_as_korva(true, korva), "korva exited 0");
}

// As a shell leaves it: a korva started under nohup lives on after a
// hangup, and so does its command.
TEST(PosixProgramRunner, LeavesASignalIgnoredAtTheStartIgnored) {
  const auto korva = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, nullptr);
    test_support::TempDir directory;
    PosixProgramRunner runner(std::nullopt, "nowhere");
    const int status =
        runner.run_shell("kill -HUP " + std::to_string(getpid()) + "; exit 3",
                         test_support::held(directory.path()));
    _exit(status);
  };
  EXPECT_EQ(run_as_korva(true, korva), "korva exited 3");
}

// korva's own write to a pipe nobody reads fails, and korva lives on to let
// go of what it holds; the same signal sent by another process ends it.
TEST(PosixProgramRunner, EndsByABrokenPipeOnlyWhenAnotherProcessSendsIt) {
  const auto korva_writing_to_a_closed_pipe = [](bool is_also_sent) {
    int ends[2];
    if (pipe(ends) != 0) {
      _exit(9);
    }
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    PosixProgramRunner runner(std::nullopt, "nowhere");
    if (is_also_sent) {
      const pid_t sender = fork();
      if (sender == 0) {
        kill(getppid(), SIGPIPE);
        _exit(0);
      }
      waitpid(sender, nullptr, 0);
    }
    try {
      runner.write_text("nobody reads this\n");
    } catch (const EndedBySignal& ended) {
      _exit(ended.number == SIGPIPE ? 5 : 6);
    }
    _exit(0);
  };
  EXPECT_EQ(run_as_korva(true, [&] { korva_writing_to_a_closed_pipe(false); }),
            "korva exited 0");
  EXPECT_EQ(run_as_korva(true, [&] { korva_writing_to_a_closed_pipe(true); }),
            "korva exited 5");
}

TEST(PosixProgramRunner, EndsWithOneWhereTheMenuProgramCannotStart) {
  test_support::TempDir programs;
  test_support::TempDir directory;
  programs.write_file("menu", "not a program\n");
  const struct {
    const char* what;
    std::optional<fs::path> menu_program;
  } kCases[] = {
      {"not found", std::nullopt},
      {"not executable", programs.path() / "menu"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PosixProgramRunner runner(c.menu_program, "nowhere");
    EXPECT_EQ(runner.run_menu(test_support::held(directory.path()), {}), 1);
  }
}

// What standard error gets while `action` runs.
std::string standard_error_of(const std::function<void()>& action) {
  test_support::TempDir where;
  const int saved = dup(STDERR_FILENO);
  const int out = open((where.path() / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(out, STDERR_FILENO);
  action();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(out);
  return where.read_file("err");
}

// A command whose directory has gone (held, then removed) gives 126, as
// the shell would; the menu's start fails with 1. Both say why.
TEST(PosixProgramRunner, SaysWhyAChildCannotEnterItsDirectory) {
  test_support::TempDir programs;
  programs.write_file("menu", "#!/bin/sh\nexit 0\n");
  fs::permissions(programs.path() / "menu", fs::perms::owner_exec,
                  fs::perm_options::add);
  const fs::path gone = programs.path() / "gone";
  fs::create_directory(gone);
  const host::HeldDirectory held_gone = test_support::held(gone);
  fs::remove(gone);
  const std::string expected =
      "korva: cannot enter " + gone.string() + ": No such file or directory\n";
  PosixProgramRunner runner(programs.path() / "menu", "nowhere");
  int status = 0;
  EXPECT_EQ(
      standard_error_of([&] { status = runner.run_shell("true", held_gone); }),
      expected);
  EXPECT_EQ(status, 126);
  EXPECT_EQ(standard_error_of([&] { status = runner.run_menu(held_gone, {}); }),
            expected);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace korva::wrapper
