// Code page 437: the glyph a PC text screen shows for each byte, and the way
// back from a typed Unicode character to its byte. Pure tables; knows nothing
// of terminals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace korva::pc {

// The Unicode code point of the glyph for `byte` (00h shows as a blank,
// 01h-1Fh and 7Fh as their graphic glyphs, 10h as U+25BA).
char32_t cp437_code_point(Byte byte);

// The glyph for `byte` as UTF-8.
std::string cp437_utf8(Byte byte);

// A plain ASCII character that stands in for the glyph where the terminal
// cannot show Unicode (10h as '>', box drawing as '+', '-' and '|').
char cp437_ascii_stand_in(Byte byte);

// A glyph as a terminal is sent it: UTF-8 (at most three bytes for code
// page 437) or the one byte of its ASCII stand-in.
struct GlyphBytes {
  char bytes[3] = {};
  std::uint8_t size = 0;
  std::string_view view() const { return {bytes, size}; }
  friend bool operator==(const GlyphBytes&, const GlyphBytes&) = default;
};

// The 256 glyphs as UTF-8, and as their ASCII stand-ins: tables made when
// the program is compiled, for the renderer's inner loop.
const std::array<GlyphBytes, 256>& cp437_utf8_table();
const std::array<GlyphBytes, 256>& cp437_ascii_table();

// The byte whose glyph is `code_point`, if code page 437 has one. ASCII maps
// to itself; the graphic glyphs of 01h-1Fh are not offered, since a typed
// character is never meant as a control code.
std::optional<Byte> cp437_byte_for(char32_t code_point);

}  // namespace korva::pc
