// The crash handler, in a child process that crashes for real (a stack
// overflow, and abort()): the private directory and its file are gone, the
// menu it ran has been ended, and the child ends by the crash signal itself.
#include "host/crash_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/stack_overflow.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;

void crash_by(int number) {
  if (number == SIGSEGV) {
    test_support::overflow_the_stack();
  }
  std::abort();
}

// AddressSanitizer keeps SIGSEGV for its own report, whatever handler the
// program installs: there only abort() is tried.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrashes[] = {SIGABRT};
#else
constexpr int kCrashes[] = {SIGSEGV, SIGABRT};
#endif

TEST(CrashCleanup, RemovesThePrivateDirectoryEndsTheMenuAndEndsByTheSignal) {
  for (const int number : kCrashes) {
    SCOPED_TRACE(number);
    test_support::TempDir parent;
    const fs::path directory = parent.path() / "korva-private";
    fs::create_directory(directory);
    std::ofstream(directory / "0Z.BAT") << "ECHO ON\r\n";
    int menu_pipe[2];
    ASSERT_EQ(pipe(menu_pipe), 0);
    const pid_t korva = fork();
    ASSERT_GE(korva, 0);
    if (korva == 0) {
      // The child stands in for korva: a menu (a process that waits to be
      // told to end), then the crash, with no core file left behind.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const CrashCleanup cleanup;
      const pid_t menu = fork();
      if (menu == 0) {
        close(menu_pipe[0]);
        pause();
        _exit(0);
      }
      const std::string pid_text = std::to_string(menu);
      if (write(menu_pipe[1], pid_text.data(), pid_text.size()) < 0) {
        _exit(2);
      }
      close(menu_pipe[1]);
      const char* const names[] = {"0Z.BAT"};
      const int held = open(directory.c_str(), O_PATH | O_DIRECTORY);
      on_crash_remove_directory(held, "korva-private", names, 1);
      const CrashChild child(menu, false);
      // The sanitizers' own handler would report the fault and end with
      // an exit status: korva's replaces it here.
      crash_by(number);
    }
    close(menu_pipe[1]);
    char text[32] = {};
    ASSERT_GT(read(menu_pipe[0], text, sizeof text - 1), 0);
    close(menu_pipe[0]);
    const pid_t menu = std::atoi(text);
    int status = 0;
    ASSERT_EQ(waitpid(korva, &status, 0), korva);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_FALSE(fs::exists(directory));
    // Ended and reaped by the crashed process: no such process is left.
    EXPECT_NE(kill(menu, 0), 0);
  }
}

}  // namespace
}  // namespace korva::host
