// Typed characters as key bytes, through code page 437.
#include "pc/key_byte.h"

#include "pc/cp437.h"

namespace korva::pc {
namespace {

constexpr char32_t kFirstC1Control = 0x80;
constexpr char32_t kLastC1Control = 0x9F;

}  // namespace

std::optional<KeyByte> typed_character_key(char32_t code_point) {
  if (code_point >= kFirstC1Control && code_point <= kLastC1Control) {
    return std::nullopt;
  }
  if (const std::optional<Byte> byte = cp437_byte_for(code_point)) {
    return KeyByte{*byte, KeySource::kTypedCharacter};
  }
  return KeyByte{0, KeySource::kRefusedCharacter};
}

}  // namespace korva::pc
