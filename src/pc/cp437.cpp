// Code page 437 glyph table and its reverse.
#include "pc/cp437.h"

#include <array>

namespace korva::platform {
namespace {

// Byte by byte, the glyph a PC text screen shows.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h-07h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h-0Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h-17h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h-1Fh
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h-27h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h-2Fh
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h-37h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h-3Fh
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h-47h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h-4Fh
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h-57h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h-5Fh
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h-67h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h-6Fh
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h-77h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h-7Fh
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h-87h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h-8Fh
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h-97h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h-9Fh
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h-A7h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h-AFh
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h-B7h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h-BFh
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h-C7h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h-CFh
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h-D7h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h-DFh
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h-E7h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h-EFh
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h-F7h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h-FFh
};

// Catches the glyphs that ascii_stand_in does not settle by byte. The four straight lines must be
// tested before the range below, which contains them and would turn them into '+'. So C4h (U+2500)
// gives '-', BAh (U+2551) gives '|' and DAh (U+250C) gives '+'.
constexpr char stand_in_for_box_drawing(char32_t code_point) {
  // Single and double horizontal lines.
  if (code_point == 0x2500 || code_point == 0x2550) {
    return '-';
  }
  // Single and double vertical lines.
  if (code_point == 0x2502 || code_point == 0x2551) {
    return '|';
  }
  // Corners, tees and crosses.
  if (code_point >= 0x2500 && code_point <= 0x256C) {
    return '+';
  }
  // Shades and blocks.
  if (code_point >= 0x2580 && code_point <= 0x2593) {
    // DBh, the full block U+2588, ends up here. The small square FEh (U+25A0) lies past the range
    // and becomes '?'.
    return '#';
  }
  // Accented and Greek letters land here too: 82h (U+00E9) shows as '?', not as a plain "e".
  return '?';
}

// Every path returns a printable ASCII character, so a control byte on the screen, such as 1Bh,
// never goes out as itself. The result is also one character for each byte, which keeps the
// columns aligned.
constexpr char ascii_stand_in(Byte byte) {
  // 7Fh is left out because its glyph is U+2302, not an ASCII character; it falls through to '?'.
  if (byte >= 0x20 && byte < 0x7F) {
    return static_cast<char>(byte);
  }
  // These bytes are chosen by hand since their glyphs, blanks, arrows, triangles and dots, lie
  // outside the line and block ranges and would otherwise all become '?'.
  switch (byte) {
    case 0x00:
      return ' ';
    case 0x10:  // right-pointing triangle: the menu's pointer
    case 0x1A:
      return '>';
    case 0x11:
    case 0x1B:
      return '<';
    case 0x18:
    case 0x1E:
      return '^';
    case 0x19:
    case 0x1F:
      return 'v';
    case 0x07:
    case 0xF9:
    case 0xFA:
      return '.';
    case 0xFF:
      return ' ';
    default:
      return stand_in_for_box_drawing(kGlyphs[byte]);
  }
}

// Has no four-byte form, so the caller must keep code points to FFFFh or below; kUtf8Table checks
// this before each call. Example: U+25BA, the glyph of 10h, becomes E2h 96h BAh with size 3.
constexpr GlyphBytes utf8_of(char32_t code_point) {
  GlyphBytes glyph;
  if (code_point < 0x80) {
    glyph.bytes[0] = static_cast<char>(code_point);
    glyph.size = 1;
  } else if (code_point < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3h A9h.
    glyph.bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    glyph.bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    glyph.size = 2;
  } else {
    glyph.bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    glyph.bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    glyph.bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    glyph.size = 3;
  }
  return glyph;
}

constexpr std::array<GlyphBytes, 256> kUtf8Table = [] {
  std::array<GlyphBytes, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    if (kGlyphs[byte] > 0xFFFF) {
      // The table is built in a constant expression, where reaching a throw is a compile error. A
      // glyph too large for GlyphBytes therefore stops the build and cannot fail at run time.
      throw "a glyph needs more than three bytes of UTF-8";
    }
    table[byte] = utf8_of(kGlyphs[byte]);
  }
  return table;
}();

constexpr std::array<GlyphBytes, 256> kAsciiTable = [] {
  std::array<GlyphBytes, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte].bytes[0] = ascii_stand_in(static_cast<Byte>(byte));
    table[byte].size = 1;
  }
  return table;
}();

}  // namespace

// Both accessors hand out a reference to a constant table that lives as long as the program, so
// callers may keep it, and views into it, without copying.
const std::array<GlyphBytes, 256>& cp437_utf8_table() { return kUtf8Table; }
const std::array<GlyphBytes, 256>& cp437_ascii_table() { return kAsciiTable; }

char32_t cp437_code_point(Byte byte) { return kGlyphs[byte]; }

std::string cp437_utf8(Byte byte) {
  return std::string(kUtf8Table[byte].view());
}

char cp437_ascii_stand_in(Byte byte) { return ascii_stand_in(byte); }

// Only 80h to FFh are searched. U+25BA, the glyph of 10h, and U+2302, the glyph of 7Fh, therefore
// yield nothing, while U+00E9 yields 82h.
std::optional<Byte> cp437_byte_for(char32_t code_point) {
  if (code_point < 0x80) {
    // ASCII skips the table, control codes included: 0Dh comes back as 0Dh.
    return static_cast<Byte>(code_point);
  }
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (kGlyphs[byte] == code_point) {
      return static_cast<Byte>(byte);
    }
  }
  return std::nullopt;
}

// Adds to the end of `out` and keeps what is there. Unlike utf8_of it also has the four-byte form,
// so it is not bound to the glyphs of the code page.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // Code points from 10000h on: U+1F600 becomes F0h 9Fh 98h 80h.
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace korva::platform
