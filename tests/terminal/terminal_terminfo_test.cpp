// Key strings read from the terminfo database, decoded as the terminal
// console decodes them.
#include "terminal/terminal_terminfo.h"

#include <gtest/gtest.h>

#include "terminal/key_decoder.h"

namespace korva::terminal {
namespace {

std::vector<pc::Byte> decode_with(const std::string& term,
                                  std::string_view input) {
  KeyDecoder decoder(terminfo_key_strings(term));
  decoder.feed(std::vector<pc::Byte>(input.begin(), input.end()));
  decoder.elapsed(kKeyWaitMs);
  std::vector<pc::Byte> keys;
  while (auto byte = decoder.take_key_byte()) {
    keys.push_back(byte->code);
  }
  return keys;
}

TEST(TerminfoKeyStrings, AddTheKeysOnlyTheTerminalTypeKnows) {
  struct Case {
    std::string term;
    std::string_view bytes;
    std::vector<pc::Byte> pc_keys;
  };
  const Case kCases[] = {
      // The Linux console numbers Shift+F1 to Shift+F8 as F13 to F20.
      {"linux", "\x1b[25~\x1b[34~", {0, 84, 0, 91}},
      {"xterm-256color", "\x1b[25~", {}},
      // Its back tab is ESC Tab, which elsewhere is Alt+Tab.
      {"linux", "\x1b\t", {0, 0x0F}},
      {"xterm-256color", "\x1b\t", {0, 0xA5}},
      // Built-in sequences decode the same under every type.
      {"linux", "\x1b[[A\x1bOP\x1b[A", {0, 59, 0, 59, 0, 0x48}},
      {"no-such-terminal", "\x1b[1;5A", {0, 0x8D}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term + " " + testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_with(c.term, c.bytes), c.pc_keys);
  }
}

TEST(TerminfoKeyStrings, KeepOnlyEscapeSequences) {
  const std::vector<KeyString> strings = terminfo_key_strings("linux");
  ASSERT_FALSE(strings.empty());
  for (const KeyString& string : strings) {
    EXPECT_EQ(string.sequence.at(0), '\x1b');
    EXPECT_GE(string.sequence.size(), 2u);
  }
  EXPECT_TRUE(terminfo_key_strings("no-such-terminal").empty());
  EXPECT_TRUE(terminfo_key_strings("").empty());
}

}  // namespace
}  // namespace korva::terminal
