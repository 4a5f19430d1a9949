// A locked menu's batch file against the entries it showed: which Run forms
// pass, and which entry is named when one changed behind the user's back.
#include "wrapper/shown_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_off/hand_off_contract.h"

namespace korva::wrapper {
namespace {

// Ten entries whose commands are "cmd-A" to "cmd-J", with `changes`
// ("A=new") put in.
std::vector<EntryFile> entries(const std::vector<std::string>& changes = {}) {
  std::vector<EntryFile> made;
  for (const char letter : hand_off::kEntryLetters) {
    EntryFile entry;
    entry.letter = letter;
    entry.description = hand_off::field("Entry");
    entry.command = hand_off::field(std::string("cmd-") + letter);
    made.push_back(entry);
  }
  for (const std::string& change : changes) {
    made[hand_off::kEntryLetters.find(change[0])].command =
        hand_off::field(change.substr(2));
  }
  return made;
}

std::string text_of(const std::string& bytes) {
  return bytes.substr(0, bytes.find(hand_off::kEndOfFileMark));
}

std::string run_text(std::string_view command) {
  return text_of(hand_off::run_form_bytes(command));
}

TEST(CheckShown, OnlyTheFormsOfTheEntriesShownPass) {
  struct Case {
    const char* name;
    std::string batch_text;
    std::vector<std::string> now;  // changes since the start
    bool is_shown;
    std::optional<char> changed_entry;
  };
  const Case kCases[] = {
      {"a command as shown", run_text("cmd-C"), {}, true, std::nullopt},
      {"the help form",
       text_of(hand_off::text_file_bytes(hand_off::kHelpForm)),
       {"A=x"},
       true,
       std::nullopt},
      {"the exit form",
       text_of(hand_off::text_file_bytes(hand_off::kExitForm)),
       {},
       true,
       std::nullopt},
      {"another entry changed, the chosen one as shown",
       run_text("cmd-C"),
       {"A=rm -rf ~"},
       true,
       std::nullopt},
      {"the chosen entry rewritten",
       run_text("rm -rf ~"),
       {"A=rm -rf ~"},
       false,
       'A'},
      // The command of another entry: still not what the user chose.
      {"rewritten to another entry's command",
       run_text("cmd-J"),
       {"B=cmd-J"},
       false,
       'B'},
      {"rewritten, and again after the menu read it",
       run_text("rm -rf ~"),
       {"D=ls"},
       false,
       'D'},
      {"a command no entry ever held",
       run_text("rm -rf ~"),
       {},
       false,
       std::nullopt},
      {"no form the menu writes", "cmd-C\r\n", {}, false, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ShownCheck check =
        check_shown(c.batch_text, entries(), entries(c.now));
    EXPECT_EQ(check.is_shown, c.is_shown);
    EXPECT_EQ(check.changed_entry, c.changed_entry);
  }
}

}  // namespace
}  // namespace korva::wrapper
