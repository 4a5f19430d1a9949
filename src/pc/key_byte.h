// A key byte and where it comes from: the PC's keyboard, or a character
// typed on the terminal. Plain data, shared by the consoles, the terminal's
// key decoder and the services.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/types.h"

namespace korva::pc {

// Where a key byte comes from. The PC's keyboard gives bytes alone; a
// terminal also sends the characters a person types beyond ASCII (an
// accented letter, a box glyph), which code page 437 has or lacks. Only the
// line editor tells them apart: it stores a typed character as itself, where
// a PC key code of the same value loses its bit 7.
enum class KeySource : std::uint8_t {
  // A PC key byte: an ordinary key's character code, or 00h and then an
  // extended key's scan code, as two bytes.
  kKeyboard,
  // A character beyond ASCII typed on the terminal: its code page 437 byte
  // (80h to FFh).
  kTypedCharacter,
  // A character typed on the terminal that code page 437 has no glyph for
  // (the euro sign, CJK, an emoji); its code is 00h and means nothing.
  kRefusedCharacter,
};

struct KeyByte {
  Byte code = 0;
  KeySource source = KeySource::kKeyboard;
  friend bool operator==(const KeyByte&, const KeyByte&) = default;
};

// The key byte of a character beyond ASCII that a person typed on the
// terminal: its code page 437 byte as a typed character, or a refused
// character where code page 437 has no glyph for it; nothing for the C1
// control characters (U+0080 to U+009F), which no key types. ASCII is the
// keyboard's own and is not asked here.
std::optional<KeyByte> typed_character_key(char32_t code_point);

}  // namespace korva::pc
