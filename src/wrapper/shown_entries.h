// A locked menu runs only what it showed. The user of a locked menu cannot
// change an entry, but whoever may write the entry files can, while the menu
// is on the screen; the menu reads the command back from the file at F1, so
// the command that reaches korva could be one the user never saw. The menu
// says, as it ends, what its screen showed and which entry was selected
// (hand_off/shown_table.h), and korva holds the batch file against that
// alone: a reading of the files at another moment could be timed by their
// owner. Pure.
#pragma once

#include <optional>
#include <string_view>

#include "hand_off/shown_table.h"

namespace korva::wrapper {

struct ShownCheck {
  bool is_shown = true;
  // Not shown: the entry that changed while the menu was on the screen,
  // where one can be named.
  std::optional<char> changed_entry;
  // Not shown because the menu said nothing of what it showed.
  bool is_untold = false;
};

// Whether `batch_text` (the batch file up to its first 1Ah) is one the menu
// could have written from what it showed, `shown`: the Help or the Exit
// form, or the Run form of the command that the selected entry showed. A
// Run form with no table to hold it against is not shown.
ShownCheck check_shown(std::string_view batch_text,
                       const std::optional<hand_off::ShownTable>& shown);

}  // namespace korva::wrapper
