// The batch file of a locked menu against the table its menu told.
#include "wrapper/shown_entries.h"

#include <string>

#include "hand_off/hand_off_contract.h"

namespace korva::wrapper {

namespace {

using hand_off::kEndOfFileMark;

// A form's text as korva reads it: the bytes before the first 1Ah.
std::string text_of(const std::string& bytes) {
  return bytes.substr(0, bytes.find(kEndOfFileMark));
}

}  // namespace

ShownCheck check_shown(std::string_view batch_text,
                       const std::optional<hand_off::ShownTable>& shown) {
  if (batch_text == text_of(hand_off::text_file_bytes(hand_off::kHelpForm)) ||
      batch_text == text_of(hand_off::text_file_bytes(hand_off::kExitForm))) {
    return {};
  }
  const std::optional<std::string> command =
      hand_off::read_run_form(batch_text).command_field;
  if (!command) {
    return {.is_shown = false, .changed_entry = std::nullopt};
  }
  if (!shown) {
    return {
        .is_shown = false, .changed_entry = std::nullopt, .is_untold = true};
  }
  const std::size_t selected = hand_off::kEntryLetters.find(shown->selected);
  if (selected == std::string_view::npos) {
    return {
        .is_shown = false, .changed_entry = std::nullopt, .is_untold = true};
  }
  if (shown->entries[selected].command == *command) {
    return {};
  }
  // The menu read back another command than the one its row showed.
  return {.is_shown = false, .changed_entry = shown->selected};
}

}  // namespace korva::wrapper
