// The real runner's processes: the directory they run in, the exit status
// as the shell reports it, and Ctrl-C's signal back to its default in the
// child while korva ignores it only for the time the child runs.
#include "korva/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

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
    testing::TempDir directory;
    PosixProgramRunner runner(std::nullopt, "nowhere");
    EXPECT_EQ(runner.run_shell(c.command_line, directory.path()), c.status);
    EXPECT_EQ(directory.read_file("where"),
              fs::canonical(directory.path()).string() + "\n");
  }
}

TEST(PosixProgramRunner, StartsTheMenuProgramInTheDirectory) {
  testing::TempDir programs;
  programs.write_file("menu", "#!/bin/sh\npwd > where\nexit 7\n");
  fs::permissions(programs.path() / "menu", fs::perms::owner_exec,
                  fs::perm_options::add);
  testing::TempDir directory;
  PosixProgramRunner runner(programs.path() / "menu", "nowhere");
  EXPECT_EQ(runner.run_menu(directory.path()), 7);
  EXPECT_EQ(directory.read_file("where"),
            fs::canonical(directory.path()).string() + "\n");
}

TEST(PosixProgramRunner, GivesKorvaItsOwnSignalActionsBackAfterAChild) {
  const DefaultSignalActions default_actions;
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  testing::TempDir directory;
  PosixProgramRunner runner(std::nullopt, "nowhere");
  runner.run_shell("true", directory.path());
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace korva::wrapper
