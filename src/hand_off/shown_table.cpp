// The shown table's bytes: fixed fields, no separators, since a field may
// hold any byte the entry file held.
#include "hand_off/shown_table.h"

namespace korva::hand_off {

namespace {

// Turns the table into one fixed-size run of bytes and back; both directions must walk the fields
// in the same order, since position alone tells them apart. The size comes to 1 + 10 * 2 * 36 + 1
// = 722.
constexpr std::size_t kTableSize =
    1 + kEntryLetters.size() * 2 * kFieldWidth + 1;

}  // namespace

std::string shown_table_bytes(const ShownTable& table) {
  std::string bytes(1, table.selected);
  for (const ShownEntry& entry : table.entries) {
    bytes += field(entry.description);
    bytes += field(entry.command);
  }
  bytes += table.is_left_idle ? kLeftIdleMark : kLeftByKeyMark;
  return bytes;
}

std::optional<ShownTable> parse_shown_table(std::string_view bytes) {
  // The size is tested first, so front() and back() are never called on empty bytes.
  if (bytes.size() != kTableSize ||
      kEntryLetters.find(bytes.front()) == std::string_view::npos ||
      (bytes.back() != kLeftIdleMark && bytes.back() != kLeftByKeyMark)) {
    return std::nullopt;
  }
  ShownTable table;
  table.selected = bytes.front();
  table.is_left_idle = bytes.back() == kLeftIdleMark;
  bytes.remove_prefix(1);
  for (ShownEntry& entry : table.entries) {
    entry.description = std::string(bytes.substr(0, kFieldWidth));
    entry.command = std::string(bytes.substr(kFieldWidth, kFieldWidth));
    // Steps 72 bytes on to the next entry; after the tenth, only the closing mark is left.
    bytes.remove_prefix(2 * kFieldWidth);
  }
  return table;
}

}  // namespace korva::hand_off
