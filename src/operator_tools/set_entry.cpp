// Both texts are checked before anything is written, so a refusal leaves
// the entry as it was. The directory is opened once, and everything after
// goes through that descriptor.
#include "operator_tools/set_entry.h"

#include <optional>
#include <string>
#include <variant>

#include "hand_off/hand_off_contract.h"
#include "host/name_lookup.h"
#include "host/unique_fd.h"
#include "operator_tools/entry_commands.h"
#include "operator_tools/entry_file_replace.h"
#include "operator_tools/entry_text.h"
#include "operator_tools/problem.h"
#include "operator_tools/write_place.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::shown_name;

namespace fs = std::filesystem;

std::optional<Problem> set_entry(const fs::path& directory, char letter,
                                 std::string_view description,
                                 std::string_view command) {
  struct Text {
    std::string_view name;
    std::string_view utf8;
    std::string bytes;
  };
  Text texts[] = {{"description", description, {}}, {"command", command, {}}};
  for (Text& text : texts) {
    EntryText converted = entry_text_from_utf8(text.utf8);
    if (const auto* refusal = std::get_if<Problem>(&converted)) {
      return Problem{"the " + std::string(text.name) + " of entry " +
                     std::string(1, letter) + " " + refusal->message +
                     "; nothing was written"};
    }
    text.bytes = std::get<std::string>(std::move(converted));
  }
  OrProblem<host::UniqueFd> place =
      open_write_place(directory, /*makes_missing=*/false);
  if (const auto* refusal = std::get_if<Problem>(&place)) {
    return *refusal;
  }
  const int directory_fd = std::get<host::UniqueFd>(place).get();
  if (const auto problem = no_menu_problem(directory, directory_fd)) {
    return Problem{problem->message +
                   " (or --init --blank for a menu of blank entries)"};
  }
  // The file the menu reads for this letter: a lower-case name where only
  // that one is there.
  const std::string letter_name(1, letter);
  const std::string name =
      host::find_name(directory_fd, letter_name).value_or(letter_name);
  if (const auto why_not = replace_file(
          directory_fd, name,
          hand_off::entry_file_bytes(texts[0].bytes, texts[1].bytes))) {
    return Problem{"cannot write " + shown_name(directory / name) + ": " +
                   why_not->message + "; nothing was written"};
  }
  return std::nullopt;
}

}  // namespace korva::operator_tools
