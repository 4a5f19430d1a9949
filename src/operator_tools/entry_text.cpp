// UTF-8 to code page 437, one character at a time, with the character's
// place counted from 1 as a person counts them in the text.
#include "operator_tools/entry_text.h"

#include <cstdint>
#include <optional>

#include "hand_off/hand_off_contract.h"
#include "pc/control_bytes.h"
#include "pc/cp437.h"
#include "pc/types.h"
#include "pc/utf8.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

namespace {

using pc::Byte;
using pc::kDel;

std::string hex_byte(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF], 'h'};
}

std::string code_point_name(char32_t code_point) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t rest = code_point; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kDigits[rest & 0xF]);
  }
  return "U+" + digits;
}

// A control character as a person reads it: "the control byte 09h (TAB)".
std::string control_name(char32_t code_point) {
  if (code_point >= 0x80) {
    return "the control character " + code_point_name(code_point);
  }
  return "the control byte " +
         control_byte_label(static_cast<unsigned char>(code_point));
}

// True for the glyphs that code page 437 shows only for its control bytes
// (01h-1Fh, 7Fh): an entry file holding them would hold control bytes.
bool is_control_glyph(char32_t code_point) {
  for (unsigned byte = 0x01; byte <= kDel; ++byte) {
    if (pc::is_control_byte(byte) &&
        pc::cp437_code_point(static_cast<Byte>(byte)) == code_point) {
      return true;
    }
  }
  return false;
}

// The C0 controls, DEL and the C1 controls.
bool is_control(char32_t code_point) {
  constexpr char32_t kFirstC1 = 0x80;
  constexpr char32_t kFirstAfterC1 = 0xA0;
  return pc::is_control_byte(code_point) ||
         (code_point >= kFirstC1 && code_point < kFirstAfterC1);
}

std::string at_character(std::size_t index) {
  return " at character " + std::to_string(index);
}

}  // namespace

std::string control_byte_label(unsigned char byte) {
  struct Named {
    unsigned char byte;
    std::string_view name;
  };
  constexpr Named kNames[] = {
      {0x00, "NUL"}, {0x08, "BS"},     {0x09, "TAB"}, {0x0A, "LF"},
      {0x0D, "CR"},  {0x1A, "Ctrl-Z"}, {0x1B, "ESC"}, {kDel, "DEL"},
  };
  // A byte without a name of its own: Ctrl and the key of its caret
  // notation (01h is Ctrl-A).
  std::string caret;
  terminal::append_caret_notation(caret, byte);
  std::string name = "Ctrl-" + caret.substr(1);
  for (const Named& named : kNames) {
    if (named.byte == byte) {
      name = named.name;
    }
  }
  return hex_byte(byte) + " (" + std::string(name) + ")";
}

EntryText entry_text_from_utf8(std::string_view utf8) {
  std::string bytes;
  std::size_t characters = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    ++characters;
    const pc::Utf8Char decoded = pc::decode_utf8(utf8.substr(offset));
    if (decoded.status != pc::Utf8Status::kComplete) {
      return Problem{"is not UTF-8: byte " +
                     hex_byte(static_cast<Byte>(utf8[offset])) +
                     at_character(characters) + " starts no character"};
    }
    offset += decoded.length;
    if (is_control(decoded.code_point)) {
      return Problem{"holds " + control_name(decoded.code_point) +
                     at_character(characters) +
                     "; an entry holds no control byte"};
    }
    const std::optional<Byte> byte = pc::cp437_byte_for(decoded.code_point);
    if (!byte) {
      std::string shown;
      pc::append_utf8(shown, decoded.code_point);
      return Problem{
          "holds \"" + shown + "\" (" + code_point_name(decoded.code_point) +
          ")" + at_character(characters) +
          (is_control_glyph(decoded.code_point)
               ? ", which code page 437 shows only for a control byte"
               : ", which code page 437 has no glyph for")};
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  if (characters > hand_off::kFieldWidth) {
    return Problem{"holds " + std::to_string(characters) +
                   " characters; an entry holds " +
                   std::to_string(hand_off::kFieldWidth) + " at most"};
  }
  return bytes;
}

}  // namespace korva::operator_tools
