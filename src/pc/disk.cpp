// Conversions between FileName and host-style text.
#include "pc/disk.h"

#include <algorithm>
#include <cctype>

namespace korva::pc {
namespace {

// Text becomes a FileName by a split at its first dot, each part upper-cased, cut to its field's
// width and padded with blanks; the way back drops the blanks and puts a dot in only before an
// extension that is not blank.
template <std::size_t N>
void fill_field(std::array<Byte, N>& field, std::string_view text) {
  field.fill(' ');
  for (std::size_t i = 0; i < std::min(N, text.size()); ++i) {
    field[i] =
        static_cast<Byte>(std::toupper(static_cast<unsigned char>(text[i])));
  }
}

template <std::size_t N>
std::string trimmed(const std::array<Byte, N>& field) {
  std::string text;
  for (Byte byte : field) {
    if (byte != ' ') {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

}  // namespace

FileName file_name(std::string_view text, Byte drive) {
  FileName name;
  name.drive = drive;
  const std::size_t dot = text.find('.');
  // Without a dot, npos as the count takes the whole text. "A.B.C" gives the name "A" and the
  // extension "B.C".
  fill_field(name.name, text.substr(0, dot));
  fill_field(name.extension, dot == std::string_view::npos
                                 ? std::string_view{}
                                 : text.substr(dot + 1));
  return name;
}

std::string host_name(const FileName& name) {
  std::string text = trimmed(name.name);
  const std::string extension = trimmed(name.extension);
  if (!extension.empty()) {
    text += '.';
    text += extension;
  }
  return text;
}

}  // namespace korva::pc
