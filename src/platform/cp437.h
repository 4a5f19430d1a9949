// Code page 437: the glyph a PC text screen shows for each byte, and the way
// back from a typed Unicode character to its byte. Pure tables; knows nothing
// of terminals.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace korva::platform {

// The Unicode code point of the glyph for `byte` (00h shows as a blank,
// 01h-1Fh and 7Fh as their graphic glyphs, 10h as U+25BA).
char32_t cp437_code_point(Byte byte);

// The glyph for `byte` as UTF-8.
std::string cp437_utf8(Byte byte);

// A plain ASCII character that stands in for the glyph where the terminal
// cannot show Unicode (10h as '>', box drawing as '+', '-' and '|').
char cp437_ascii_stand_in(Byte byte);

// The byte whose glyph is `code_point`, if code page 437 has one. ASCII maps
// to itself; the graphic glyphs of 01h-1Fh are not offered, since a typed
// character is never meant as a control code.
std::optional<Byte> cp437_byte_for(char32_t code_point);

// Appends `code_point` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace korva::platform
