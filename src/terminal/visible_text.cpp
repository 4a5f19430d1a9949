// Caret notation for control bytes, as cat -v writes them, with well-formed
// UTF-8 text beyond the C1 controls left as it is.
#include "terminal/visible_text.h"

#include "pc/control_bytes.h"
#include "pc/utf8.h"

namespace korva::terminal {

namespace {

constexpr unsigned char kTab = '\t';
constexpr unsigned char kCaretBit = 0x40;  // ^@ is 00h, ^[ is 1Bh, ^? is 7Fh
constexpr unsigned char kMetaBit = 0x80;
// C1 controls, 80h to 9Fh: CSI, OSC and the like in one byte. A terminal in
// an 8-bit mode takes them as bytes; one that decodes UTF-8 first (VTE, GNU
// screen) takes U+0080 to U+009F, which UTF-8 writes as C2h and the byte.
// Inside a well-formed UTF-8 character beyond U+009F such a byte is part of
// the text, and stays.
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kC1Lead = 0xC2;

constexpr char32_t kFirstAfterC1 = 0xA0;

// Appends `byte` as it is, or a control as caret notation, with "M-" before
// a C1 control. TAB stays as it is, after "M-" too, and so does a byte from
// A0h on outside a character: neither drives a terminal.
void append_visible(std::string& shown, unsigned char byte) {
  if (byte >= kFirstC1 && byte <= kLastC1) {
    shown += "M-";
    byte = static_cast<unsigned char>(byte - kFirstC1);
  }
  if (byte < kMetaBit && byte != kTab) {
    append_caret_notation(shown, byte);
  } else {
    shown += static_cast<char>(byte);
  }
}

}  // namespace

void append_caret_notation(std::string& text, unsigned char byte) {
  if (byte >= kMetaBit) {
    text += "M-";
    byte = static_cast<unsigned char>(byte - kMetaBit);
  }
  if (pc::is_control_byte(byte)) {
    text += '^';
    text += static_cast<char>(byte ^ kCaretBit);
  } else {
    text += static_cast<char>(byte);
  }
}

std::size_t printable_utf8_length(std::string_view text) {
  const pc::Utf8Char first = pc::decode_utf8(text);
  if (first.status != pc::Utf8Status::kComplete ||
      first.code_point < kFirstAfterC1) {
    return 0;
  }
  return first.length;
}

std::string as_visible(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (const std::size_t length = printable_utf8_length(rest)) {
      shown += rest.substr(0, length);
      at += length;
    } else if (byte == kC1Lead && rest.size() > 1 &&
               static_cast<unsigned char>(rest[1]) >= kFirstC1 &&
               static_cast<unsigned char>(rest[1]) <= kLastC1) {
      append_visible(shown, static_cast<unsigned char>(rest[1]));
      at += 2;
    } else {
      append_visible(shown, byte);
      at += 1;
    }
  }
  return shown;
}

std::string shown_name(const std::filesystem::path& path) {
  return as_visible(path.string());
}

}  // namespace korva::terminal
