// The guards of what belongs to the whole process: the file mode mask and
// SIGCHLD's action, each put back as it was when the guard ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "host/child_signal_guard.h"
#include "host/umask_guard.h"

namespace korva::host {
namespace {

// The mask of the test program, put back after each test.
class ProcessGuardsTest : public testing::Test {
 protected:
  void SetUp() override { mask_ = ::umask(022); }
  void TearDown() override { ::umask(mask_); }

 private:
  mode_t mask_ = 0;
};

TEST_F(ProcessGuardsTest, UmaskGuardSetsTheMaskForItsScopeOnly) {
  {
    const UmaskGuard guard(077);
    EXPECT_EQ(guard.previous(), 022);
    EXPECT_EQ(current_umask(), 077);
  }
  EXPECT_EQ(current_umask(), 022);
  EXPECT_EQ(current_umask(), 022);  // reading it changes nothing
}

TEST_F(ProcessGuardsTest, ChildSignalGuardPutsBackTheActionBefore) {
  for (const auto before : {SIG_IGN, SIG_DFL}) {
    struct sigaction action {};
    action.sa_handler = before;
    sigemptyset(&action.sa_mask);
    struct sigaction test_program_action {};
    ASSERT_EQ(sigaction(SIGCHLD, &action, &test_program_action), 0);
    {
      const ChildSignalGuard guard;
      struct sigaction during {};
      sigaction(SIGCHLD, nullptr, &during);
      EXPECT_EQ(during.sa_handler, SIG_DFL);
    }
    struct sigaction after {};
    sigaction(SIGCHLD, &test_program_action, &after);
    EXPECT_EQ(after.sa_handler, before);
  }
}

}  // namespace
}  // namespace korva::host
