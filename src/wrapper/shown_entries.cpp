// The batch file of a locked menu against the entries it showed.
#include "wrapper/shown_entries.h"

#include <array>
#include <string>

#include "hand_off/hand_off_contract.h"

namespace korva::wrapper {

namespace {

using hand_off::kEndOfFileMark;
using hand_off::kFieldWidth;

// A form's text as korva reads it: the bytes before the first 1Ah.
std::string text_of(const std::string& bytes) {
  return bytes.substr(0, bytes.find(kEndOfFileMark));
}

std::string_view run_form_command(std::string_view batch_text) {
  return batch_text.substr(0, kFieldWidth);
}

// True when `batch_text` is the Run form of a command: the command's field,
// then KORVA.
bool is_run_form_of_a_field(std::string_view batch_text) {
  const std::string tail = std::string(hand_off::kLineEnd) +
                           std::string(hand_off::kStartMenuLine) +
                           std::string(hand_off::kLineEnd);
  return batch_text.size() == kFieldWidth + tail.size() &&
         batch_text.substr(kFieldWidth) == tail;
}

}  // namespace

ShownCheck check_shown(std::string_view batch_text,
                       const std::vector<EntryFile>& kept,
                       const std::vector<EntryFile>& now) {
  if (batch_text == text_of(hand_off::text_file_bytes(hand_off::kHelpForm)) ||
      batch_text == text_of(hand_off::text_file_bytes(hand_off::kExitForm))) {
    return {};
  }
  if (!is_run_form_of_a_field(batch_text)) {
    return {.is_shown = false, .changed_entry = std::nullopt};
  }
  const std::string_view command = run_form_command(batch_text);
  // The chosen entry changed: its command is the Run form's only now.
  for (std::size_t i = 0; i < kept.size() && i < now.size(); ++i) {
    if (now[i].command == command && kept[i].command != command) {
      return {.is_shown = false, .changed_entry = kept[i].letter};
    }
  }
  for (const EntryFile& entry : kept) {
    if (entry.command == command) {
      return {};
    }
  }
  // Changed, and changed again since the menu read it.
  for (std::size_t i = 0; i < kept.size() && i < now.size(); ++i) {
    if (now[i].command != kept[i].command) {
      return {.is_shown = false, .changed_entry = kept[i].letter};
    }
  }
  return {.is_shown = false, .changed_entry = std::nullopt};
}

}  // namespace korva::wrapper
