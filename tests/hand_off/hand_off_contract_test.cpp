// The menu's own writes hold to the contract that the wrapper and the sample
// menu of `korva --init` build on: an entry file stored with F3, and each
// form of the batch file, byte for byte as the contract's builders give them;
// and the Run form as korva reads it back.
#include "hand_off/hand_off_contract.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(ReadRunForm, ACommandLineThenKorvaAndTheMenusBytesApart) {
  struct Case {
    const char* name;
    std::string bytes;
    bool is_run_form;
    std::string command_line;
    std::optional<std::string> command_field;
  };
  const std::string kDfField = field("df -h");
  const Case kCases[] = {
      {"as the menu writes it", run_form_bytes("df -h"), true, "df -h",
       kDfField},
      {"its text before the 1Ah", kDfField + "\r\nKORVA\r\n", true, "df -h",
       kDfField},
      {"a blank command", run_form_bytes(""), true, "", field("")},
      {"a command of KORVA", run_form_bytes("KORVA"), false, "KORVA",
       field("KORVA")},
      // Written by another hand: still run and watched as an entry's
      // command, but no form a locked menu's check accepts.
      {"not a field wide", "ls\r\nKORVA\r\n", true, "ls", std::nullopt},
      {"lone CR and no end", "ls\rKORVA", true, "ls", std::nullopt},
      // Its text is a field wide before its KORVA: the bytes alone do not
      // tell it from a Run form, the lines do.
      {"the help form", text_file_bytes(kHelpForm), false, "ECHO OFF",
       "ECHO OFF\r\nCLS\r\nTYPE KORVA.HLP\r\nPAUSE"},
      {"the exit form", text_file_bytes(kExitForm), false,
       std::string(kExitForm[0]), std::nullopt},
      {"two commands", "ls\r\nls\r\nKORVA\r\n", false, "ls", std::nullopt},
      {"KORVA twice", "KORVA\r\nKORVA\r\n", false, "KORVA", std::nullopt},
      {"nothing", "", false, "", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunFormReading reading = read_run_form(c.bytes);
    EXPECT_EQ(reading.is_run_form, c.is_run_form);
    EXPECT_EQ(reading.command_line, c.command_line);
    EXPECT_EQ(reading.command_field, c.command_field);
  }
}

}  // namespace
}  // namespace korva::hand_off
