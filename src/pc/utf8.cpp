// The UTF-8 decoder: the lead byte tells the length and the bounds of the
// byte after it, which is where overlong forms, surrogates and code points
// past U+10FFFF are shut out (the table of well-formed byte sequences in
// the Unicode standard, chapter 3).
#include "pc/utf8.h"

namespace korva::pc {
namespace {

constexpr Byte kLowestContinuation = 0x80;
constexpr Byte kHighestContinuation = 0xBF;

struct LeadForm {
  Byte first_lead, last_lead;
  std::size_t length;
  Byte lowest_second, highest_second;  // the bounds of the byte after the lead
};

constexpr LeadForm kLeadForms[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},  // C0h and C1h would only be overlong
    {0xE0, 0xE0, 3, 0xA0, 0xBF},  // below A0h: overlong
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},  // above 9Fh: a surrogate
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},  // below 90h: overlong
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},  // above 8Fh: past U+10FFFF
};

}  // namespace

Utf8Char decode_utf8(std::span<const Byte> bytes) {
  if (bytes.empty()) {
    return {Utf8Status::kIncomplete, 0, 0};
  }
  const Byte lead = bytes[0];
  if (lead < 0x80) {
    return {Utf8Status::kComplete, lead, 1};
  }
  for (const LeadForm& form : kLeadForms) {
    if (lead < form.first_lead || lead > form.last_lead) {
      continue;
    }
    // The lead's own bits: 5, 4 or 3 of them for 2, 3 or 4 bytes.
    char32_t code_point = lead & (0x7F >> form.length);
    for (std::size_t at = 1; at < form.length; ++at) {
      if (at == bytes.size()) {
        return {Utf8Status::kIncomplete, 0, at};
      }
      const Byte next = bytes[at];
      const Byte lowest = at == 1 ? form.lowest_second : kLowestContinuation;
      const Byte highest = at == 1 ? form.highest_second : kHighestContinuation;
      if (next < lowest || next > highest) {
        return {Utf8Status::kInvalid, 0, at};
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    return {Utf8Status::kComplete, code_point, form.length};
  }
  return {Utf8Status::kInvalid, 0, 1};
}

Utf8Char decode_utf8(std::string_view text) {
  // char and unsigned char may alias each other.
  return decode_utf8(std::span<const Byte>(
      reinterpret_cast<const Byte*>(text.data()), text.size()));
}

}  // namespace korva::pc
