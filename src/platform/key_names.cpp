// The key-name table.
#include "platform/key_names.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace korva::platform {
namespace {

// Turns a key's name into PC key bytes: one byte for an ordinary key, 00h and a second byte for an
// extended one. pc_key_bytes() tries one form after another and the first match wins: a single
// character, a number after '#', the table, the function keys, then Ctrl or Alt with one
// character. A name that fits no form gives nothing.
struct NamedKey {
  std::string_view name;
  Byte code;
  bool is_extended;
};

// Names match exactly, case included. F11 and F12 stand here because function_key() stops at F10.
constexpr NamedKey kNamedKeys[] = {
    // Editing and cursor keys: extended, 00h then the scan code.
    {"Up", 0x48, true},
    {"Down", 0x50, true},
    {"Left", 0x4B, true},
    {"Right", 0x4D, true},
    {"Home", 0x47, true},
    {"End", 0x4F, true},
    {"PPage", 0x49, true},
    {"PgUp", 0x49, true},
    {"NPage", 0x51, true},
    {"PgDn", 0x51, true},
    {"IC", 0x52, true},
    {"DC", 0x53, true},
    {"BTab", 0x0F, true},
    {"F11", 0x85, true},
    {"F12", 0x86, true},
    {"C-Up", 0x8D, true},
    {"C-Down", 0x91, true},
    {"C-Left", 0x73, true},
    {"C-Right", 0x74, true},
    // Ordinary keys: their character code.
    {"Enter", 0x0D, false},
    {"Escape", 0x1B, false},
    {"Esc", 0x1B, false},
    {"Space", 0x20, false},
    {"Tab", 0x09, false},
    {"BSpace", 0x08, false},
    {"C-BSpace", 0x7F, false},
};

// Alt+letter gives the scan code of the letter's key.
constexpr std::string_view kLetterRows = "qwertyuiopasdfghjklzxcvbnm";
// Entry i belongs to letter i of kLetterRows, so the two must change together: 'a' is at index 10,
// which holds 1Eh.
constexpr std::array<Byte, 26> kLetterScanCodes = {
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
    0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
    0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

std::vector<Byte> extended(Byte scan_code) { return {0x00, scan_code}; }

// F1-F10 with no modifier, Shift, Ctrl or Alt: 59, 84, 94 and 104 onwards.
std::optional<std::vector<Byte>> function_key(std::string_view name) {
  Byte base = 59;
  const std::pair<std::string_view, Byte> kModifiers[] = {
      {"S-", 84}, {"C-", 94}, {"M-", 104}};
  // At most one modifier is taken off: "C-S-F1" leaves "S-F1", which fails the test for 'F'.
  for (const auto& [prefix, first] : kModifiers) {
    if (name.starts_with(prefix)) {
      base = first;
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.size() < 2 || name[0] != 'F') {
    return std::nullopt;
  }
  int number = 0;
  const auto [end, error] =
      std::from_chars(name.data() + 1, name.data() + name.size(), number);
  // The end check refuses trailing characters, as in "F1x".
  if (error != std::errc{} || end != name.data() + name.size() || number < 1 ||
      number > 10) {
    return std::nullopt;
  }
  // "S-F3" gives 84 + 3 - 1 = 86, so the bytes are 00h 56h.
  return extended(static_cast<Byte>(base + number - 1));
}

std::optional<std::vector<Byte>> alt_key(char key) {
  // Both cases of a letter share a key, so "M-A" and "M-a" give the same bytes.
  const char lower = (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
  if (const auto at = kLetterRows.find(lower); at != std::string_view::npos) {
    return extended(kLetterScanCodes[at]);
  }
  // Alt+1 to Alt+9 are 120-128, Alt+0 is 129.
  if (key >= '1' && key <= '9') {
    return extended(static_cast<Byte>(120 + key - '1'));
  }
  if (key == '0') {
    return extended(129);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<Byte>> pc_key_bytes(std::string_view name) {
  if (name.size() == 1) {
    return std::vector<Byte>{static_cast<Byte>(name[0])};
  }
  if (name.size() > 1 && name[0] == '#') {
    int value = 0;
    const auto [end, error] =
        std::from_chars(name.data() + 1, name.data() + name.size(), value);
    // A bad number ends the search here. The range check comes before the cast, which would
    // otherwise turn 256 into 0.
    if (error != std::errc{} || end != name.data() + name.size() || value < 0 ||
        value > 255) {
      return std::nullopt;
    }
    return std::vector<Byte>{static_cast<Byte>(value)};
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) {
      return key.is_extended ? extended(key.code) : std::vector<Byte>{key.code};
    }
  }
  if (auto bytes = function_key(name)) {
    return bytes;
  }
  // Ctrl+letter gives the control code; "C-@" gives 00h 03h on the PC.
  if (name.size() == 3 && name.starts_with("C-")) {
    const char key = name[2];
    // "C-a" gives 01h and "C-z" 1Ah; "C-A" matches neither range and gives nothing.
    if (key >= 'a' && key <= 'z') {
      return std::vector<Byte>{static_cast<Byte>(key - 'a' + 1)};
    }
    // The five characters from '[' to '_' give 1Bh to 1Fh.
    if (key >= '[' && key <= '_') {
      return std::vector<Byte>{static_cast<Byte>(key - '[' + 0x1B)};
    }
  }
  if (name.size() == 3 && name.starts_with("M-")) {
    return alt_key(name[2]);
  }
  return std::nullopt;
}

}  // namespace korva::platform
