// A locked menu runs only what it showed. The user of a locked menu cannot
// change an entry, but whoever may write the entry files can, while the menu
// is on the screen; the menu reads the command back from the file at F1, so
// the command that reaches korva could be one the user never saw. korva
// keeps the entries as the menu loaded them and holds the batch file
// against them. Pure: the entries are read by the caller.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "wrapper/entry_reader.h"

namespace korva::wrapper {

struct ShownCheck {
  bool is_shown = true;
  // Not shown: the entry that changed while the menu was on the screen,
  // where one can be named.
  std::optional<char> changed_entry;
};

// Whether `batch_text` (the batch file up to its first 1Ah) is one the menu
// could have written from the entries `kept` when it started: the Help or
// the Exit form, or the Run form of a command that `kept` holds. The Run
// form names no entry, so the entry it came from is told by `now`, the
// entries as they are after the menu has ended: one whose command is the
// Run form's now, but was not when the menu started, is the entry chosen,
// changed behind the user's back.
ShownCheck check_shown(std::string_view batch_text,
                       const std::vector<EntryFile>& kept,
                       const std::vector<EntryFile>& now);

}  // namespace korva::wrapper
