#include "terminal/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korva::terminal {
namespace {

TEST(AsVisible, ShowsEveryControlButTabInCaretNotation) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case kCases[] = {
      {"plain text", "plain text"},
      {"a\tb", "a\tb"},                         // TAB stays
      {"\x1b]2;x\x07", "^[]2;x^G"},             // OSC: ESC, BEL
      {std::string_view("\0\x7f", 2), "^@^?"},  // NUL, DEL
      {"\x9b"
       "6n",
       "M-^[6n"},  // CSI as one byte
      {"\xc2\x9b"
       "6n",
       "M-^[6n"},        // CSI as U+009B
      {"\x89", "M-\t"},  // a C1 TAB keeps its TAB
      {"caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94"},  // UTF-8
      {"\xe9!", "\xe9!"},  // a byte from A0h on outside a character
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(as_visible(c.text), c.shown);
  }
}

TEST(AppendCaretNotation, WritesEachByteAsCatDashVDoes) {
  struct Case {
    unsigned char byte;
    std::string_view written;
  };
  const Case kCases[] = {
      {0x00, "^@"},   {0x09, "^I"},  {0x1B, "^["},  {0x1F, "^_"},
      {' ', " "},     {'~', "~"},    {0x7F, "^?"},  {0x80, "M-^@"},
      {0x9B, "M-^["}, {0xA0, "M- "}, {0xE9, "M-i"}, {0xFF, "M-^?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::string text = "x";
    append_caret_notation(text, c.byte);
    EXPECT_EQ(text, "x" + std::string(c.written));
  }
}

}  // namespace
}  // namespace korva::terminal
