// Conversions between FileName and host-style text.
#include "pc/disk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>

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

// The field's characters without its blanks, put at `at`; returns the end.
template <std::size_t N>
char* put_trimmed(const std::array<Byte, N>& field, char* at) {
  for (Byte byte : field) {
    if (byte != ' ') {
      *at++ = static_cast<char>(byte);
    }
  }
  return at;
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
  // Built in place and made a string once: every open asks for it.
  std::array<char, std::tuple_size_v<decltype(name.name)> + 1 +
                       std::tuple_size_v<decltype(name.extension)>>
      text;
  char* const name_end = put_trimmed(name.name, text.data());
  char* const end = put_trimmed(name.extension, name_end + 1);
  if (end == name_end + 1) {
    return {text.data(), name_end};
  }
  *name_end = '.';
  return {text.data(), end};
}

}  // namespace korva::pc
