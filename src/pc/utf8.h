// UTF-8, both ways, with one rule of what is well formed for every reader in
// the house: the shortest form only (no overlong encoding), no surrogate
// (U+D800 to U+DFFF), nothing past U+10FFFF. A lax reader could find a
// control byte or a slash hidden in an overlong form; one rule means that
// the key decoder, the batch file's shown text, the entry files' check and
// korva's --set all agree on what a character is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace korva::pc {

enum class Utf8Status {
  kComplete,    // one well-formed character
  kIncomplete,  // a well-formed start that the bytes end inside
  kInvalid,     // no character starts here
};

// The first character of some bytes.
struct Utf8Char {
  Utf8Status status = Utf8Status::kInvalid;
  char32_t code_point = 0;  // kComplete only
  // kComplete: the character's bytes. kIncomplete: all the bytes given.
  // kInvalid: the bytes that cannot start a character, at least one: the
  // lead alone, or the lead and the continuation bytes before the first
  // that does not fit.
  std::size_t length = 0;
  friend bool operator==(const Utf8Char&, const Utf8Char&) = default;
};

// Decodes the character that `bytes` starts with; ASCII is one byte of
// itself. Empty input is kIncomplete with length 0.
Utf8Char decode_utf8(std::span<const Byte> bytes);
Utf8Char decode_utf8(std::string_view text);

// A code point as UTF-8, at most four bytes. Code points that are no
// character (surrogates, past U+10FFFF) are never passed in by this house.
struct Utf8Bytes {
  char bytes[4] = {};
  std::uint8_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
};

constexpr Utf8Bytes encode_utf8(char32_t code_point) {
  Utf8Bytes out;
  const auto put = [&out](char32_t value) {
    out.bytes[out.size++] = static_cast<char>(value);
  };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return out;
}

// Appends `code_point` to `out` as UTF-8.
inline void append_utf8(std::string& out, char32_t code_point) {
  out += encode_utf8(code_point).view();
}

}  // namespace korva::pc
