// The menu's own writes hold to the contract that the wrapper and the sample
// menu of `korva --init` build on: an entry file stored with F3, and each
// form of the batch file, byte for byte as the contract's builders give them.
#include "hand_off/hand_off_contract.h"

#include <gtest/gtest.h>

#include "menu/menu_run.h"

namespace korva::hand_off {
namespace {

using menu_testing::Outcome;
using menu_testing::run_menu_in;
using menu_testing::write_standard_entries;

TEST(HandOffContract, TheMenuWritesWhatTheContractBuilds) {
  const std::string kChange =
      "F3 y 'Notes of the day' Enter 'vi notes.txt' Enter y ";
  struct Case {
    std::string script;
    std::string entry_a;  // entry file A afterwards
    std::string batch;    // 0Z.BAT afterwards
  };
  const std::string kStoredA =
      entry_file_bytes("Notes of the day", "vi notes.txt");
  const Case kCases[] = {
      {kChange + "F7", kStoredA, text_file_bytes(kExitForm)},
      {kChange + "F5", kStoredA, text_file_bytes(kHelpForm)},
      {kChange + "F1 y", kStoredA, run_form_bytes("vi notes.txt")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    test_support::TempDir dir;
    write_standard_entries(dir);
    const Outcome outcome = run_menu_in(dir, c.script);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(dir.read_file("A"), c.entry_a);
    EXPECT_EQ(dir.read_file(std::string(kBatchFileName)), c.batch);
  }
}

}  // namespace
}  // namespace korva::hand_off
