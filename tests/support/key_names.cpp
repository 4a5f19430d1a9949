// Key names read as tmux writes them: modifier prefixes, then a key or a
// character. The PC bytes come from the key tables, so that a scan code is
// written in one place only.
#include "support/key_names.h"

#include <charconv>
#include <utility>

#include "pc/control_bytes.h"
#include "terminal/terminal_keys.h"

namespace korva::pc {
namespace {

// Keys with a row in the PC key table.
constexpr std::pair<std::string_view, terminal::KeyStroke> kNamedKeys[] = {
    {"Up", {terminal::Key::kUp}},
    {"Down", {terminal::Key::kDown}},
    {"Left", {terminal::Key::kLeft}},
    {"Right", {terminal::Key::kRight}},
    {"Home", {terminal::Key::kHome}},
    {"End", {terminal::Key::kEnd}},
    {"PPage", {terminal::Key::kPageUp}},
    {"PgUp", {terminal::Key::kPageUp}},
    {"NPage", {terminal::Key::kPageDown}},
    {"PgDn", {terminal::Key::kPageDown}},
    {"IC", {terminal::Key::kInsert}},
    {"DC", {terminal::Key::kDelete}},
    {"Tab", {terminal::Key::kTab}},
    {"BTab", {terminal::Key::kTab, terminal::kShift}},
};

// Keys that type a character.
constexpr std::pair<std::string_view, Byte> kNamedCharacters[] = {
    {"Enter", kCarriageReturn}, {"Escape", kEscape},
    {"Esc", kEscape},           {"Space", ' '},
    {"BSpace", kBackspace},
};

// tmux's modifier prefixes; several may stand before one key.
constexpr std::pair<std::string_view, std::uint8_t> kModifiers[] = {
    {"S-", terminal::kShift}, {"C-", terminal::kCtrl}, {"M-", terminal::kAlt}};

// The whole text has to be a number that fits an int: "12x" stops before the end and is refused,
// as are an empty text and an overflow. A minus sign is accepted, so callers check the range
// themselves.
std::optional<int> number_of(std::string_view digits) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} ||
      end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// "F1" to "F12".
std::optional<terminal::Key> function_key(std::string_view name) {
  // A lone "F" is too short to match here and stays an ordinary character, as in "M-F".
  if (name.size() >= 2 && name[0] == 'F') {
    const auto number = number_of(name.substr(1));
    if (!number || *number < 1 || *number > 12) {
      return std::nullopt;
    }
    // This relies on the twelve function keys standing in order in the Key enum: "F3" is kF1 plus
    // 2.
    return static_cast<terminal::Key>(static_cast<int>(terminal::Key::kF1) +
                                      *number - 1);
  }
  return std::nullopt;
}

std::optional<Byte> character_named(std::string_view name) {
  // Reached with what is left after the modifier prefixes, such as the "c" of "C-c".
  if (name.size() == 1) {
    return static_cast<Byte>(name[0]);
  }
  for (const auto& [text, character] : kNamedCharacters) {
    if (text == name) {
      return character;
    }
  }
  return std::nullopt;
}

// Ctrl with a character: the control code of a letter or of [ \ ] ^ _, and
// DEL for Backspace.
std::optional<Byte> control_code(Byte character) {
  // Only lower-case letters match: 'c' gives 3, while 'C' has no code here.
  if (character >= 'a' && character <= 'z') {
    return static_cast<Byte>(character - 'a' + 1);
  }
  // These five characters are neighbours in ASCII, as are their codes: '[' gives 1Bh and '_' gives
  // 1Fh.
  if (character >= '[' && character <= '_') {
    return static_cast<Byte>(character - '[' + kEscape);
  }
  if (character == kBackspace) {
    return kDel;
  }
  return std::nullopt;
}

// Takes no modifier, Alt alone or Ctrl alone. The tests are for equality, so Shift with a
// character, or Ctrl and Alt together, gives nothing.
std::optional<std::vector<Byte>> character_key(Byte character,
                                               std::uint8_t modifiers) {
  if (modifiers == 0) {
    return std::vector<Byte>{character};
  }
  if (modifiers == terminal::kAlt) {
    std::vector<Byte> bytes = terminal::alt_pc_key_bytes(character);
    // An empty list would look like a key without bytes, so it becomes "no such key".
    if (bytes.empty()) {
      return std::nullopt;
    }
    return bytes;
  }
  if (modifiers == terminal::kCtrl) {
    if (const auto code = control_code(character)) {
      return std::vector<Byte>{*code};
    }
  }
  return std::nullopt;
}

}  // namespace

// The forms are tried in a fixed order. A single character comes first, so "#" and "-" name
// themselves, then "#" with a number, and last the names with optional modifiers.
std::optional<std::vector<Byte>> pc_key_bytes(std::string_view name) {
  if (name.size() == 1) {
    return std::vector<Byte>{static_cast<Byte>(name[0])};
  }
  if (name.size() > 1 && name[0] == '#') {
    const auto value = number_of(name.substr(1));
    // The value must fit one byte, so "#256" and "#-1" are refused instead of wrapping round.
    if (!value || *value < 0 || *value > 255) {
      return std::nullopt;
    }
    return std::vector<Byte>{static_cast<Byte>(*value)};
  }
  std::uint8_t modifiers = 0;
  // Prefixes may stand in any order, so the table is gone through again until a pass finds none.
  // "C-S-F1" loses "C-" in the first pass and "S-" in the second. At two characters or fewer no
  // new pass starts, so "C--" is Ctrl with "-".
  for (bool has_prefix = true; has_prefix && name.size() > 2;) {
    has_prefix = false;
    for (const auto& [prefix, bits] : kModifiers) {
      if (name.starts_with(prefix)) {
        modifiers |= bits;
        name.remove_prefix(prefix.size());
        has_prefix = true;
      }
    }
  }
  for (const auto& [text, stroke] : kNamedKeys) {
    if (text == name) {
      return terminal::pc_key_bytes_for(
          {stroke.key,
           static_cast<std::uint8_t>(stroke.modifiers | modifiers)});
    }
  }
  if (const auto key = function_key(name)) {
    return terminal::pc_key_bytes_for({*key, modifiers});
  }
  if (const auto character = character_named(name)) {
    return character_key(*character, modifiers);
  }
  return std::nullopt;
}

}  // namespace korva::pc
