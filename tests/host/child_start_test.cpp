// Starting a child: its directory, environment, process group and signal
// mask, and which step failed when it could not start. Every case runs both
// ways a child is started: with SIGCHLD left at its default, and with
// SIGCHLD ignored in the child, which the C library's spawn cannot give.
#include "host/child_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using Failure = StartedChild::Failure;

// The child's exit status, or -1 when it did not end normally.
int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A start of `/bin/sh -c script` in `directory`.
ChildStart shell_start(const std::string& script, const fs::path& directory,
                       bool is_child_signal_ignored) {
  ChildStart start;
  start.arguments = {"/bin/sh", "-c", script};
  start.directory = directory.string();
  sigemptyset(&start.mask);
  start.is_child_signal_ignored = is_child_signal_ignored;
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

class ChildStartBothWays : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ChildSignal, ChildStartBothWays, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Ignored" : "Default";
                         });

TEST_P(ChildStartBothWays, RunsTheProgramInTheDirectoryWithTheEnvironment) {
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
        directory.path(), GetParam());
    start.environment = c.environment;
    const StartedChild started = start_child(start);
    ASSERT_EQ(started.failure, Failure::kNone);
    EXPECT_EQ(wait_for(started.pid), 5);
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
TEST_P(ChildStartBothWays, StartsInTheHeldDirectoryWithTheKeptDescriptor) {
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
      place.path() / "menu", GetParam());
  start.directory_fd = held;
  start.kept_descriptors = {kept};
  const StartedChild started = start_child(start);
  ASSERT_EQ(started.failure, Failure::kNone);
  EXPECT_EQ(wait_for(started.pid), 0);
  EXPECT_EQ(read_file(place.path() / "moved" / "where"),
            fs::canonical(place.path() / "moved").string() + "\n");
  EXPECT_EQ(read_file(place.path() / "moved" / "fds"), "open\nclosed\n");
  EXPECT_FALSE(fs::exists(place.path() / "menu" / "where"));

  fs::remove(place.path() / "moved" / "where");
  fs::remove(place.path() / "moved" / "fds");
  fs::remove(place.path() / "moved");
  const StartedChild refused = start_child(start);
  EXPECT_EQ(refused.failure, Failure::kDirectory);
  EXPECT_EQ(refused.cause, ENOENT);
  EXPECT_EQ(refused.pid, -1);
  close(held);
  close(kept);
  close(not_kept);
}

TEST_P(ChildStartBothWays, TellsWhichStepFailedAndLeavesNoChild) {
  TempDir directory;
  directory.write_file("file", "");
  directory.write_file("not_a_program", "echo no\n");
  struct Case {
    const char* what;
    std::string directory;
    std::string program;
    Failure failure;
    int cause;
  };
  const std::string here = directory.path().string();
  const Case kCases[] = {
      {"no such directory", here + "/gone", "/bin/sh", Failure::kDirectory,
       ENOENT},
      {"a file for the directory", here + "/file", "/bin/sh",
       Failure::kDirectory, ENOTDIR},
      {"an empty directory name", "", "/bin/sh", Failure::kDirectory, ENOENT},
      {"no such program", here, here + "/gone", Failure::kProgram, ENOENT},
      {"a program not executable", here, here + "/not_a_program",
       Failure::kProgram, EACCES},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ChildStart start = shell_start("true", directory.path(), GetParam());
    start.arguments.front() = c.program;
    start.directory = c.directory;
    const StartedChild started = start_child(start);
    EXPECT_EQ(started.failure, c.failure);
    EXPECT_EQ(started.cause, c.cause);
    EXPECT_EQ(started.pid, -1);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

TEST_P(ChildStartBothWays, PutsTheChildInAGroupOfItsOwnWhenAsked) {
  TempDir directory;
  for (const bool has_own_group : {true, false}) {
    SCOPED_TRACE(has_own_group ? "own group" : "the parent's group");
    // Field 5 of the stat line is the process group.
    ChildStart start =
        shell_start("set -- $(cat /proc/$$/stat); echo \"$5\" > group",
                    directory.path(), GetParam());
    start.has_own_group = has_own_group;
    const StartedChild started = start_child(start);
    ASSERT_EQ(started.failure, Failure::kNone);
    EXPECT_EQ(wait_for(started.pid), 0);
    EXPECT_EQ(directory.read_file("group"),
              std::to_string(has_own_group ? started.pid : getpgrp()) + "\n");
  }
}

// The mask given, whatever the parent blocks, and SIGCHLD ignored only
// where asked, every other action the parent's: /proc's SigBlk and SigIgn lines
// as bit masks in hex, shown by a program started straight from its file (a
// shell may change both).
TEST_P(ChildStartBothWays, GivesTheChildTheMaskAndSigchldAction) {
  TempDir directory;
  sigset_t parent_blocks;
  sigemptyset(&parent_blocks);
  sigaddset(&parent_blocks, SIGUSR1);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &parent_blocks, &before);
  ChildStart start = shell_start("", directory.path(), GetParam());
  start.arguments = {"/usr/bin/grep", "-hE", "^Sig(Blk|Ign)",
                     "/proc/self/status"};
  sigaddset(&start.mask, SIGUSR2);
  const int saved_out = dup(STDOUT_FILENO);
  const int state_out = open((directory.path() / "state").c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(state_out, STDOUT_FILENO);
  const StartedChild started = start_child(start);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_out);
  close(state_out);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  ASSERT_EQ(started.failure, Failure::kNone);
  EXPECT_EQ(wait_for(started.pid), 0);
  const std::string state = directory.read_file("state");
  EXPECT_NE(state.find("SigBlk:\t0000000000000800\n"), std::string::npos)
      << state;
  // Every other signal as the parent has it, the C library's own ones too.
  const unsigned long long ignored = ignored_bits(state);
  const unsigned long long sigchld = 1ULL << (SIGCHLD - 1);
  EXPECT_EQ(ignored & ~sigchld, ignored_bits(own_signal_state()) & ~sigchld)
      << state;
  EXPECT_EQ((ignored & sigchld) != 0, GetParam()) << state;
}

}  // namespace
}  // namespace korva::host
