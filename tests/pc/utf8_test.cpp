/*
 * Checks the UTF-8 decoder against a table of edge cases, then sends every code point that may be
 * encoded through the encoder and back. The table fixes the status, the code point and the length
 * for complete, invalid and cut-off input, and runs each case through both forms of the decoder,
 * text and bytes. The round trip relies on the decoder, so the table is what pins the exact byte
 * forms.
 */
#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::pc {
namespace {

struct DecodeCase {
  std::string_view name;
  // A std::string made from a plain literal ends at the first NUL, which is why the nul case is
  // built from a count and a character.
  std::string bytes;
  // The length also counts for bad input: it covers the bytes that could still have begun a
  // character. E2 82 C3 gives 2, since E2 82 is a good start, but E0 9F BF gives 1, since 9F can't
  // follow E0.
  Utf8Char expected;
};

constexpr Utf8Status kComplete = Utf8Status::kComplete;
constexpr Utf8Status kIncomplete = Utf8Status::kIncomplete;
constexpr Utf8Status kInvalid = Utf8Status::kInvalid;

TEST(Utf8, DecodesTheShortestFormsOnly) {
  const DecodeCase kCases[] = {
      {"ascii", "A", {kComplete, U'A', 1}},
      {"nul", std::string(1, '\0'), {kComplete, 0, 1}},
      {"first two-byte", "\xC2\x80", {kComplete, 0x80, 2}},
      {"last two-byte", "\xDF\xBF", {kComplete, 0x7FF, 2}},
      {"first three-byte", "\xE0\xA0\x80", {kComplete, 0x800, 3}},
      {"last before surrogates", "\xED\x9F\xBF", {kComplete, 0xD7FF, 3}},
      {"first after surrogates", "\xEE\x80\x80", {kComplete, 0xE000, 3}},
      {"last three-byte", "\xEF\xBF\xBF", {kComplete, 0xFFFF, 3}},
      {"first four-byte", "\xF0\x90\x80\x80", {kComplete, 0x10000, 4}},
      {"last code point", "\xF4\x8F\xBF\xBF", {kComplete, 0x10FFFF, 4}},
      {"only the first character", "\xC3\xA9z", {kComplete, 0xE9, 2}},
      // Overlong forms: C0h and C1h can only be overlong.
      {"overlong slash", "\xC0\xAF", {kInvalid, 0, 1}},
      {"overlong C1", "\xC1\xBF", {kInvalid, 0, 1}},
      {"overlong three-byte", "\xE0\x9F\xBF", {kInvalid, 0, 1}},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", {kInvalid, 0, 1}},
      // Surrogates and past U+10FFFF.
      {"first surrogate", "\xED\xA0\x80", {kInvalid, 0, 1}},
      {"last surrogate", "\xED\xBF\xBF", {kInvalid, 0, 1}},
      {"past the last code point", "\xF4\x90\x80\x80", {kInvalid, 0, 1}},
      {"lead past F4h", "\xF5\x80\x80\x80", {kInvalid, 0, 1}},
      {"lead FFh", "\xFF", {kInvalid, 0, 1}},
      // A continuation byte where a lead should be, or a lead where a
      // continuation should be: what came before it is taken as invalid.
      {"lone continuation", "\x80", {kInvalid, 0, 1}},
      {"ascii after lead",
       "\xC3"
       "A",
       {kInvalid, 0, 1}},
      {"lead after two bytes", "\xE2\x82\xC3", {kInvalid, 0, 2}},
      {"lead after three bytes",
       "\xF0\x9F\x98"
       "A",
       {kInvalid, 0, 3}},
      // The bytes end inside a character.
      {"empty", "", {kIncomplete, 0, 0}},
      {"lead alone", "\xE2", {kIncomplete, 0, 1}},
      {"three of four", "\xF0\x9F\x98", {kIncomplete, 0, 3}},
  };
  for (const DecodeCase& c : kCases) {
    EXPECT_EQ(decode_utf8(c.bytes), c.expected) << c.name;
    // The same bytes go through the overload for byte spans, which must agree with the one for
    // text in status, code point and length.
    const std::span<const Byte> bytes(
        reinterpret_cast<const Byte*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(decode_utf8(bytes), c.expected) << c.name << " (bytes)";
  }
}

TEST(Utf8, EncodesEveryCharacterSoThatItDecodesBack) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    // Surrogates are left out because the decoder refuses their encoded form, so they could not
    // come back.
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      continue;
    }
    const Utf8Bytes utf8 = encode_utf8(code_point);
    const Utf8Char back = decode_utf8(utf8.view());
    // ASSERT ends the test at the first bad code point; EXPECT could report over a million
    // failures.
    ASSERT_EQ(back.status, Utf8Status::kComplete)
        << static_cast<std::uint32_t>(code_point);
    ASSERT_EQ(back.code_point, code_point);
    ASSERT_EQ(back.length, utf8.size);
  }
  std::string text = "x";
  // The text starts with an x to show that the new bytes are added behind what is there and do not
  // replace it.
  append_utf8(text, 0x263A);
  EXPECT_EQ(text, "x\xE2\x98\xBA");
}

}  // namespace
}  // namespace korva::pc
