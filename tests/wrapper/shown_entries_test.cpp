// A locked menu's batch file against the table its menu told: which Run
// forms pass, and which entry is named when one changed behind the user's
// back.
#include "wrapper/shown_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/shown_table.h"

namespace korva::wrapper {
namespace {

// What a menu showed: ten entries whose commands are "cmd-A" to "cmd-J",
// with `selected` selected at the end.
hand_off::ShownTable shown_with(char selected) {
  hand_off::ShownTable table;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    table.entries[i] = {
        hand_off::field("Entry"),
        hand_off::field(std::string("cmd-") + hand_off::kEntryLetters[i])};
  }
  table.selected = selected;
  return table;
}

std::string text_of(const std::string& bytes) {
  return bytes.substr(0, bytes.find(hand_off::kEndOfFileMark));
}

std::string run_text(std::string_view command) {
  return text_of(hand_off::run_form_bytes(command));
}

TEST(CheckShown, OnlyTheSelectedEntrysCommandAsTheScreenShowedItPasses) {
  struct Case {
    const char* name;
    std::string batch_text;
    std::optional<char> selected;  // nothing: the menu told no table
    bool is_shown;
    std::optional<char> changed_entry;
    bool is_untold;
  };
  const std::string help =
      text_of(hand_off::text_file_bytes(hand_off::kHelpForm));
  const std::string exit =
      text_of(hand_off::text_file_bytes(hand_off::kExitForm));
  const Case kCases[] = {
      {"the selected entry's command as shown", run_text("cmd-C"), 'C', true,
       std::nullopt, false},
      {"the help form", help, 'A', true, std::nullopt, false},
      {"the exit form, no table told", exit, std::nullopt, true, std::nullopt,
       false},
      // The file was rewritten between the screen's reading and F1's, or
      // rewritten and put back around the screen's (A, B, A): what the file
      // holds before or after does not count.
      {"read back otherwise than the row showed", run_text("rm -rf ~"), 'A',
       false, 'A', false},
      // The command of another row: still not what the user chose.
      {"another entry's command", run_text("cmd-J"), 'B', false, 'B', false},
      {"a Run form, no table told", run_text("cmd-C"), std::nullopt, false,
       std::nullopt, true},
      {"no form the menu writes", "cmd-C\r\n", 'C', false, std::nullopt, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<hand_off::ShownTable> table =
        c.selected ? std::optional(shown_with(*c.selected)) : std::nullopt;
    const ShownCheck check = check_shown(c.batch_text, table);
    EXPECT_EQ(check.is_shown, c.is_shown);
    EXPECT_EQ(check.changed_entry, c.changed_entry);
    EXPECT_EQ(check.is_untold, c.is_untold);
  }
}

}  // namespace
}  // namespace korva::wrapper
