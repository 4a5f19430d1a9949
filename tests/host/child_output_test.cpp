// A child run for what it writes: both outputs read whole however much
// each holds (none stops the child on a full pipe), what is kept bounded,
// how it ended learned even where SIGCHLD was ignored, and the step a
// failure is at.
#include "host/child_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <variant>

namespace korva::host {
namespace {

// A start of `/bin/sh -c script`.
ChildStart shell_start(const std::string& script) {
  ChildStart start;
  start.arguments = {"/bin/sh", "-c", script};
  start.directory = ".";
  start.reads_nothing = true;
  sigemptyset(&start.mask);
  return start;
}

TEST(RunForOutput, CollectsBothOutputsAndHowItEnded) {
  const OrSystemError<ChildOutput> ran = run_for_output(
      shell_start("printf 'to out'; printf 'to errors' >&2; exit 3"), 1000);
  ASSERT_TRUE(std::holds_alternative<ChildOutput>(ran));
  const ChildOutput& output = std::get<ChildOutput>(ran);
  EXPECT_EQ(output.out, "to out");
  EXPECT_EQ(output.errors, "to errors");
  ASSERT_TRUE(WIFEXITED(output.status));
  EXPECT_EQ(WEXITSTATUS(output.status), 3);
}

// Far more than a pipe holds on both outputs: the child writes it all and
// ends well (nothing left it on a full pipe or without a reader), and of
// each output what is kept stops within a block past the bound.
TEST(RunForOutput, ReadsEverythingAndKeepsWithinTheBound) {
  const std::string script =
      "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2";
  const std::size_t kept = 1000;
  const OrSystemError<ChildOutput> ran =
      run_for_output(shell_start(script), kept);
  ASSERT_TRUE(std::holds_alternative<ChildOutput>(ran));
  const ChildOutput& output = std::get<ChildOutput>(ran);
  ASSERT_TRUE(WIFEXITED(output.status));
  EXPECT_EQ(WEXITSTATUS(output.status), 0);
  for (const std::string* text : {&output.out, &output.errors}) {
    EXPECT_GE(text->size(), kept);
    EXPECT_LT(text->size(), kept + 4096);
  }
  const OrSystemError<ChildOutput> whole =
      run_for_output(shell_start(script), 1000000);
  ASSERT_TRUE(std::holds_alternative<ChildOutput>(whole));
  EXPECT_EQ(std::get<ChildOutput>(whole).out.size(), 300000U);
  EXPECT_EQ(std::get<ChildOutput>(whole).errors.size(), 300000U);
}

// With SIGCHLD ignored the kernel would reap the child unseen; the run
// still learns its status, and the action is put back afterwards.
TEST(RunForOutput, LearnsTheEndWhereChildSignalWasIgnored) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGCHLD, &ignored, &before), 0);
  const OrSystemError<ChildOutput> ran =
      run_for_output(shell_start("exit 5"), 100);
  struct sigaction after {};
  sigaction(SIGCHLD, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  ASSERT_TRUE(std::holds_alternative<ChildOutput>(ran));
  const int status = std::get<ChildOutput>(ran).status;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(RunForOutput, TellsTheStepOfAStartThatFailed) {
  ChildStart start = shell_start("");
  start.arguments = {"/nonexistent/program"};
  EXPECT_EQ(std::get<SystemError>(run_for_output(start, 100)),
            (SystemError{kStartProgramStep, ENOENT}));
}

}  // namespace
}  // namespace korva::host
