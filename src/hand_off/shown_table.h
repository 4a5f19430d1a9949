// What a locked menu showed, as it tells korva when it ends: the ten
// entries as it loaded them for its screen, and the entry selected at the
// end. Its Run form is held against this, never against a reading of the
// entry files at another moment, which their owner could time. The menu
// writes it once, as its run has ended, into the file kShownTableFileName
// beside 0Z.BAT, where only the user (and root) may write; the screens, the
// entry files and 0Z.BAT stay as they are.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hand_off/hand_off_contract.h"

namespace korva::hand_off {

// Written by a locked menu (kLockedVariable) in the directory it writes
// 0Z.BAT in, once its units are closed: it needs no descriptor more than the
// run did. Read and removed by korva.
inline constexpr std::string_view kShownTableFileName = "0Z.SHN";

struct ShownEntry {
  // Each a field of kFieldWidth bytes, as the screen's row shows it.
  std::string description;
  std::string command;

  friend bool operator==(const ShownEntry&, const ShownEntry&) = default;
};

struct ShownTable {
  std::array<ShownEntry, kEntryLetters.size()> entries;
  char selected = 'A';  // the letter of the entry selected at the end

  friend bool operator==(const ShownTable&, const ShownTable&) = default;
};

// The selected letter, then each entry's description and command: 721
// bytes. Fields are cut or padded with blanks to kFieldWidth.
std::string shown_table_bytes(const ShownTable& table);

// The table in `bytes`; nothing unless they are one table exactly.
std::optional<ShownTable> parse_shown_table(std::string_view bytes);

}  // namespace korva::hand_off
