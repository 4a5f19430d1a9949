// The main screen as a whole run draws it: the start-up screen, keys typed
// while it is drawn, and the abort key taken by a keyboard check meanwhile.
#include <gtest/gtest.h>

#include "menu_run.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

TEST(MainScreen, StartUpDrawsTheWholeScreenAndWaitsAtThePrompt) {
  TempDir dir;
  write_standard_entries(dir);
  const Outcome outcome = run_menu_in(dir, "");
  ASSERT_EQ(outcome.waits.size(), 1u);
  EXPECT_TRUE(matches_golden("scenarios/start_up/screen.txt",
                             outcome.last_wait().screen));
  EXPECT_EQ(outcome.last_wait().cursor, (CursorPosition{22, 20}));
  EXPECT_EQ(outcome.disk_calls, loading_calls());
  EXPECT_EQ(outcome.files, standard_files());
}

// A key with a single code, or both codes of an extended key, taken by the
// keyboard checks of the drawing is lost; Ctrl-S pauses until the next key,
// which is consumed as well.
TEST(MainScreen, KeysTypedWhileDrawingAreLost) {
  const char* const kScripts[] = {"~Down",  "~P",     "~F7",
                                  "~Enter", "~C-s y", "~150:Up"};
  for (const char* script : kScripts) {
    SCOPED_TRACE(script);
    TempDir dir;
    write_standard_entries(dir);
    const Outcome outcome = run_menu_in(dir, script);
    EXPECT_EQ(outcome.unreleased_keys, 0u);
    EXPECT_TRUE(matches_golden("scenarios/start_up/screen.txt",
                               outcome.last_wait().screen));
    EXPECT_EQ(outcome.files, standard_files());
  }
}

// Ctrl-C arriving while row D is written: rows A to C stand, and the report
// follows at the cursor.
TEST(MainScreen, CtrlCWhileDrawingEndsWithConsoleAbort) {
  TempDir dir;
  write_standard_entries(dir);
  const Outcome outcome = run_menu_in(dir, "~200:C-c");
  EXPECT_EQ(outcome.exit_code, 255);
  EXPECT_TRUE(matches_golden("scenarios/ctrl_c_while_drawing/screen.txt",
                             outcome.screen));
  EXPECT_TRUE(outcome.waits.empty());
  EXPECT_EQ(outcome.files, standard_files());
}

}  // namespace
}  // namespace korva::menu_testing
