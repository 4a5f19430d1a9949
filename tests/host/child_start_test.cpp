// Starting a child: its directory, environment, process group, signal
// mask and actions, and which step failed when it could not start, where
// descriptors are left and where none is.
#include "host/child_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using Started = OrSystemError<pid_t>;

// The child that started, or -1.
pid_t pid_of(const Started& started) {
  const pid_t* pid = std::get_if<pid_t>(&started);
  return pid != nullptr ? *pid : -1;
}

// The step that failed, and its errno; nothing where the child started.
std::optional<SystemError> failure_of(const Started& started) {
  const SystemError* error = std::get_if<SystemError>(&started);
  return error != nullptr ? std::optional<SystemError>(*error) : std::nullopt;
}

// The child's exit status, or -1 when it did not end normally.
int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A start of `/bin/sh -c script` in `directory`.
ChildStart shell_start(const std::string& script, const fs::path& directory) {
  ChildStart start;
  start.arguments = {"/bin/sh", "-c", script};
  start.directory = directory.string();
  sigemptyset(&start.mask);
  return start;
}

// The SigIgn bits of a /proc status text.
unsigned long long ignored_bits(const std::string& status) {
  const std::size_t at = status.find("SigIgn:\t");
  return at == std::string::npos
             ? ~0ULL
             : std::stoull(status.substr(at + 8, 16), nullptr, 16);
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

std::string own_signal_state() {
  std::ifstream status("/proc/self/status");
  return {std::istreambuf_iterator<char>(status),
          std::istreambuf_iterator<char>()};
}

TEST(ChildStart, RunsTheProgramInTheDirectoryWithTheEnvironment) {
  TempDir directory;
  const std::vector<std::string> environment = {"ONLY=this"};
  struct Case {
    const char* what;
    const std::vector<std::string>* environment;
    std::string seen;
  };
  setenv("KORVA_CHILD_START_OWN", "own", 1);
  const Case kCases[] = {
      {"its own environment", nullptr, "own|\n"},
      {"the one given", &environment, "|this\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ChildStart start = shell_start(
        "pwd > where; echo \"$KORVA_CHILD_START_OWN|$ONLY\" > seen; exit 5",
        directory.path());
    start.environment = c.environment;
    const Started started = start_child(start);
    ASSERT_EQ(failure_of(started), std::nullopt);
    EXPECT_EQ(wait_for(pid_of(started)), 5);
    EXPECT_EQ(directory.read_file("where"),
              fs::canonical(directory.path()).string() + "\n");
    EXPECT_EQ(directory.read_file("seen"), c.seen);
  }
  unsetenv("KORVA_CHILD_START_OWN");
}

// The directory given by descriptor is the one the child starts in, after
// its name has been moved on; a directory removed since it was opened, or
// one without search permission, is refused as the path would be. A kept
// descriptor is open in the program under its number, every other one of
// the parent's (all close-on-exec) is not.
TEST(ChildStart, StartsInTheHeldDirectoryWithTheKeptDescriptor) {
  TempDir place;
  fs::create_directory(place.path() / "menu");
  const int held =
      open((place.path() / "menu").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const int kept = open(place.path().c_str(), O_RDONLY | O_CLOEXEC);
  const int not_kept = open(place.path().c_str(), O_RDONLY | O_CLOEXEC);
  fs::rename(place.path() / "menu", place.path() / "moved");
  fs::create_directory(place.path() / "menu");  // what the name leads to now
  ChildStart start = shell_start(
      "pwd -P > where; for fd in " + std::to_string(kept) + " " +
          std::to_string(not_kept) +
          "; do [ -e /proc/$$/fd/$fd ] && echo open || echo closed; done "
          "> fds",
      place.path() / "menu");
  start.directory_fd = held;
  start.kept_descriptors = {kept};
  const Started started = start_child(start);
  ASSERT_EQ(failure_of(started), std::nullopt);
  EXPECT_EQ(wait_for(pid_of(started)), 0);
  EXPECT_EQ(read_file(place.path() / "moved" / "where"),
            fs::canonical(place.path() / "moved").string() + "\n");
  EXPECT_EQ(read_file(place.path() / "moved" / "fds"), "open\nclosed\n");
  EXPECT_FALSE(fs::exists(place.path() / "menu" / "where"));

  fs::remove(place.path() / "moved" / "where");
  fs::remove(place.path() / "moved" / "fds");
  fs::remove(place.path() / "moved");
  const Started refused = start_child(start);
  EXPECT_EQ(failure_of(refused), (SystemError{kEnterDirectoryStep, ENOENT}));
  close(held);
  close(kept);
  close(not_kept);
}

TEST(ChildStart, TellsWhichStepFailedAndLeavesNoChild) {
  TempDir directory;
  directory.write_file("file", "");
  directory.write_file("not_a_program", "echo no\n");
  struct Case {
    const char* what;
    std::string directory;
    std::string program;
    SystemError failure;
  };
  const std::string here = directory.path().string();
  const Case kCases[] = {
      {"no such directory",
       here + "/gone",
       "/bin/sh",
       {kEnterDirectoryStep, ENOENT}},
      {"a file for the directory",
       here + "/file",
       "/bin/sh",
       {kEnterDirectoryStep, ENOTDIR}},
      {"an empty directory name", "", "/bin/sh", {kEnterDirectoryStep, ENOENT}},
      {"no such program", here, here + "/gone", {kStartProgramStep, ENOENT}},
      {"a program not executable",
       here,
       here + "/not_a_program",
       {kStartProgramStep, EACCES}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ChildStart start = shell_start("true", directory.path());
    start.arguments.front() = c.program;
    start.directory = c.directory;
    const Started started = start_child(start);
    EXPECT_EQ(failure_of(started), c.failure);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// A redirected descriptor is the program's standard output, and its
// standard input is /dev/null when it is to read nothing.
TEST(ChildStart, GivesTheProgramItsRedirectedOutputAndNoInput) {
  TempDir directory;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ChildStart start =
      shell_start("read line; echo \"[$line]\"; [ -c /dev/stdin ] && echo null",
                  directory.path());
  start.redirects = {{ends[1], STDOUT_FILENO}};
  start.reads_nothing = true;
  const Started started = start_child(start);
  close(ends[1]);
  ASSERT_EQ(failure_of(started), std::nullopt);
  std::string out;
  char buffer[64];
  for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  EXPECT_EQ(wait_for(pid_of(started)), 0);
  EXPECT_EQ(out, "[]\nnull\n");
}

TEST(ChildStart, PutsTheChildInAGroupOfItsOwnWhenAsked) {
  TempDir directory;
  for (const bool has_own_group : {true, false}) {
    SCOPED_TRACE(has_own_group ? "own group" : "the parent's group");
    // Field 5 of the stat line is the process group.
    ChildStart start = shell_start(
        "set -- $(cat /proc/$$/stat); echo \"$5\" > group", directory.path());
    start.has_own_group = has_own_group;
    const Started started = start_child(start);
    ASSERT_EQ(failure_of(started), std::nullopt);
    EXPECT_EQ(wait_for(pid_of(started)), 0);
    EXPECT_EQ(
        directory.read_file("group"),
        std::to_string(has_own_group ? pid_of(started) : getpgrp()) + "\n");
  }
}

// The SigIgn bits of the C library's own signals, those below SIGRTMIN: its
// spawn starts every program with them ignored.
unsigned long long library_signal_bits() {
  unsigned long long bits = 0;
  for (int number = __SIGRTMIN; number < SIGRTMIN; ++number) {
    bits |= 1ULL << (number - 1);
  }
  return bits;
}

// Does nothing: a handler of the parent's, which a child gets as the
// default.
void on_child_signal(int /*number*/) {}

// The mask given, whatever the parent blocks, and SIGCHLD at its default
// whatever the parent does with it; every other action the parent's but the
// C library's own signals, which are ignored. /proc's SigBlk and SigIgn lines
// as bit masks in hex, shown by a program started straight from its file (a
// shell may change both) into a pipe: with SIGCHLD ignored the child is
// gone without a status, and the pipe's end says it has written all.
TEST(ChildStart, GivesTheChildTheMaskAndSigchldAtItsDefault) {
  TempDir directory;
  struct Case {
    const char* what;
    void (*parent_action)(int);
  };
  const Case kCases[] = {
      {"SIGCHLD at its default in the parent", SIG_DFL},
      {"SIGCHLD ignored in the parent", SIG_IGN},
      {"SIGCHLD handled in the parent", on_child_signal},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    sigset_t parent_blocks;
    sigemptyset(&parent_blocks);
    sigaddset(&parent_blocks, SIGUSR1);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &parent_blocks, &before);
    struct sigaction child_signal {};
    child_signal.sa_handler = c.parent_action;
    sigemptyset(&child_signal.sa_mask);
    struct sigaction child_signal_before {};
    sigaction(SIGCHLD, &child_signal, &child_signal_before);
    const unsigned long long parent_ignored = ignored_bits(own_signal_state());
    ChildStart start = shell_start("", directory.path());
    start.arguments = {"/usr/bin/grep", "-hE", "^Sig(Blk|Ign)",
                       "/proc/self/status"};
    sigaddset(&start.mask, SIGUSR2);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int saved_out = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    const Started started = start_child(start);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_out);
    close(ends[1]);
    std::string state;
    char buffer[512];
    for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
      state.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    sigaction(SIGCHLD, &child_signal_before, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_EQ(failure_of(started), std::nullopt);
    waitpid(pid_of(started), nullptr, 0);  // gone already where it was ignored
    EXPECT_NE(state.find("SigBlk:\t0000000000000800\n"), std::string::npos)
        << state;
    const unsigned long long sigchld = 1ULL << (SIGCHLD - 1);
    EXPECT_EQ(ignored_bits(state),
              (parent_ignored & ~sigchld) | library_signal_bits())
        << state;
  }
}

// Where the limit on open files leaves no descriptor, a child still starts
// in its directory, held or named, and a directory that cannot be entered
// is still told from a program that cannot start. Run in a process of its
// own, whose limit is the lowest descriptor it has free; its exit status
// says which step went wrong.
TEST(ChildStart, StartsWhereNoDescriptorIsLeft) {
  TempDir place;
  fs::create_directory(place.path() / "menu");
  const fs::path menu = place.path() / "menu";
  const int held = open(menu.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const pid_t tester = fork();
  if (tester == 0) {
    const int out = open((place.path() / "where").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(out, STDOUT_FILENO);
    close(out);
    const int lowest_free = dup(STDIN_FILENO);
    close(lowest_free);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || open("/", O_RDONLY) >= 0 ||
        errno != EMFILE) {
      _exit(10);  // the test's own premise
    }
    ChildStart start;
    start.arguments = {"/bin/pwd", "-P"};
    sigemptyset(&start.mask);
    start.directory = menu.string();
    // Named, then held: each prints its directory.
    for (const int directory_fd : {-1, held}) {
      start.directory_fd = directory_fd;
      const Started started = start_child(start);
      if (failure_of(started) || wait_for(pid_of(started)) != 0) {
        _exit(directory_fd < 0 ? 11 : 12);
      }
    }
    start.arguments.front() = (place.path() / "gone").string();
    const Started no_program = start_child(start);
    if (failure_of(no_program) != SystemError{kStartProgramStep, ENOENT}) {
      _exit(13);
    }
    start.directory_fd = -1;
    start.directory = (place.path() / "gone").string();
    const Started no_directory = start_child(start);
    if (failure_of(no_directory) != SystemError{kEnterDirectoryStep, ENOENT}) {
      _exit(14);
    }
    _exit(0);
  }
  close(held);
  ASSERT_GT(tester, 0);
  EXPECT_EQ(wait_for(tester), 0);
  const std::string seen = fs::canonical(menu).string() + "\n";
  EXPECT_EQ(read_file(place.path() / "where"), seen + seen);
}

}  // namespace
}  // namespace korva::host
