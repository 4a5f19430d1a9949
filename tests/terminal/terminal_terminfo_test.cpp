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

// The one pass over an entry reads what asking the library for each key
// capability by name reads, in the same order (the decoder takes the first
// of two equal strings), on types that declare many keys, few, or
// extended ones.
TEST(TerminfoKeyStrings, AreWhatTheLibraryAnswersForEachCapabilityName) {
  for (const std::string term :
       {"xterm-256color", "xterm", "linux", "vt100", "vt220", "screen-256color",
        "tmux-256color", "rxvt-unicode-256color", "putty-256color",
        "st-256color", "xterm-kitty", "alacritty", "mlterm", "konsole"}) {
    SCOPED_TRACE(term);
    std::vector<KeyString> asked;
    int error = 0;
    if (set_up_terminfo_entry(term, error) == 0) {
      for (const KeyCapability& capability : key_capabilities()) {
        const auto value = terminfo_string(capability.name);
        if (value && value->size() >= 2 && value->front() == '\x1b') {
          asked.push_back({std::string(*value), capability.stroke});
        }
      }
    }
    const std::vector<KeyString> read = terminfo_key_strings(term);
    ASSERT_EQ(read.size(), asked.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].sequence, asked[i].sequence) << i;
      EXPECT_EQ(read[i].stroke, asked[i].stroke) << i;
    }
  }
}

TEST(KeyCapabilities, AreFoundByNameAtTheirPlaceInTheList) {
  const std::vector<KeyCapability> capabilities = key_capabilities();
  ASSERT_EQ(capabilities.size(), kKeyCapabilityCount);
  for (std::size_t i = 0; i < capabilities.size(); ++i) {
    SCOPED_TRACE(capabilities[i].name);
    const auto found = find_key_capability(capabilities[i].name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->rank, i);
    EXPECT_EQ(found->stroke, capabilities[i].stroke);
  }
  for (const std::string_view name :
       {"",       "k",     "kf",  "kf0",  "kf00",   "kf01",      "kf64",
        "kf100",  "kfx",   "kUP", "kUP2", "kUP7",   "kDN35",     "kcuu",
        "kcuu12", "kmous", "ka1", "cup",  "kLFT3x", "kcuu1kcuu1"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(find_key_capability(name).has_value());
  }
}

// Where the entry repeats a character with ANSI's REP the renderer may use
// it; the multiplexers' and the consoles' entries have no rep.
TEST(TerminfoEntry, SaysWhetherTheTerminalRepeatsACharacterAsAnsiDoes) {
  struct Case {
    std::string term;
    bool has_ansi_repeat;
  };
  const Case kCases[] = {
      {"xterm-256color", true},    {"xterm", true},  {"tmux-256color", false},
      {"screen-256color", false},  {"linux", false}, {"vt100", false},
      {"no-such-terminal", false}, {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(read_terminfo_entry(c.term).has_ansi_repeat, c.has_ansi_repeat);
  }
}

}  // namespace
}  // namespace korva::terminal
