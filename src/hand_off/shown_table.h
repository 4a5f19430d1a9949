// What a locked menu showed, as it tells korva when it ends: the ten
// entries as it loaded them for its screen, and the entry selected at the
// end. Its Run form is held against this, never against a reading of the
// entry files at another moment, which their owner could time. A menu with
// an idle time tells it too, for its last field: whether it left by that
// time rather than by F7, which its Exit form cannot say. The menu writes it
// once, as its run has ended, into the file kShownTableFileName beside
// 0Z.BAT, where only the user (and root) may write; the screens, the entry
// files, 0Z.BAT and the exit codes stay as they are.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hand_off/hand_off_contract.h"

namespace korva::hand_off {

// Written by a locked menu (kLockedVariable) and by one with an idle time
// (kIdleLogoutVariable) in the directory it writes 0Z.BAT in, once its
// units are closed: it needs no descriptor more than the run did. Read and
// removed by korva.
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
  // The menu ended because nobody pressed a key within its idle time (its
  // 0Z.BAT is then the Exit form, as after F7).
  bool is_left_idle = false;

  friend bool operator==(const ShownTable&, const ShownTable&) = default;
};

// The table's last byte: the menu was left by its idle time, or by a key.
inline constexpr char kLeftIdleMark = 'I';
inline constexpr char kLeftByKeyMark = 'K';

// The selected letter, each entry's description and command, then how the
// menu was left: 722 bytes. Fields are cut or padded with blanks to
// kFieldWidth.
std::string shown_table_bytes(const ShownTable& table);

// The table in `bytes`; nothing unless they are one table exactly.
std::optional<ShownTable> parse_shown_table(std::string_view bytes);

}  // namespace korva::hand_off
