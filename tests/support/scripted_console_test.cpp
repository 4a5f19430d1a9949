// The scripted console: the key-script language and the model of time.
#include "support/scripted_console.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korva::pc {
namespace {

std::vector<Byte> drain(ScriptedConsole& console) {
  std::vector<Byte> bytes;
  while (auto byte = console.take_waiting_key()) {
    bytes.push_back(byte->code);
  }
  return bytes;
}

TEST(KeyScript, ParsesNamesTextsAndMarks) {
  const auto keys = parse_key_script("Down F1 y 'a b' ~C-c ~2:Up #200");
  ASSERT_EQ(keys.size(), 9u);
  EXPECT_EQ(keys[0].bytes, (std::vector<Byte>{0x00, 0x50}));
  EXPECT_EQ(keys[1].bytes, (std::vector<Byte>{0x00, 0x3B}));
  EXPECT_EQ(keys[2].bytes, (std::vector<Byte>{'y'}));
  EXPECT_EQ(keys[4].bytes, (std::vector<Byte>{' '}));
  EXPECT_TRUE(keys[6].is_typed_ahead);
  EXPECT_EQ(keys[6].bytes, (std::vector<Byte>{0x03}));
  EXPECT_EQ(keys[7].polls_before_arrival, 2);
  EXPECT_EQ(keys[8].bytes, (std::vector<Byte>{200}));
  EXPECT_THROW(parse_key_script("Sideways"), std::invalid_argument);
  EXPECT_THROW(parse_key_script("'open"), std::invalid_argument);
}

TEST(KeyScript, TypesUtf8AsTheTerminalConsoleDeliversIt) {
  const auto keys = parse_key_script("'a\u00e9\u20ac' \u2554 ~\u00fc");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].bytes, (std::vector<Byte>{'a'}));
  EXPECT_EQ(keys[0].source, KeySource::kKeyboard);
  EXPECT_EQ(keys[1].bytes, (std::vector<Byte>{0x82}));
  EXPECT_EQ(keys[1].source, KeySource::kTypedCharacter);
  EXPECT_EQ(keys[2].source, KeySource::kRefusedCharacter);
  EXPECT_EQ(keys[3].bytes, (std::vector<Byte>{0xC9}));
  EXPECT_EQ(keys[4].source, KeySource::kTypedCharacter);
  EXPECT_TRUE(keys[4].is_typed_ahead);
  EXPECT_THROW(parse_key_script("\u00e9x"), std::invalid_argument);
  EXPECT_THROW(parse_key_script("'\xc3'"), std::invalid_argument);
}

TEST(KeyScript, ExtendedKeysGiveZeroAndTheirScanCode) {
  struct Case {
    const char* name;
    std::vector<Byte> bytes;
  };
  const Case kCases[] = {
      {"Up", {0, 72}},        {"F7", {0, 65}},     {"S-F6", {0, 89}},
      {"M-F7", {0, 110}},     {"C-F10", {0, 103}}, {"M-2", {0, 121}},
      {"M-a", {0, 0x1E}},     {"F12", {0, 134}},   {"Enter", {0x0D}},
      {"C-z", {0x1A}},        {"Escape", {0x1B}},  {"BSpace", {0x08}},
      {"C-Up", {0, 0x8D}},    {"BTab", {0, 0x0F}}, {"C-BSpace", {0x7F}},
      {"M-Enter", {0, 0x1C}}, {"C-S-F1", {0, 94}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_key_script(c.name).at(0).bytes, c.bytes);
  }
}

TEST(ScriptedConsole, AKeyArrivesOnlyWhenTheProgramBlocks) {
  ScriptedConsole console("a Up");
  // The callback runs while the program blocks, before the key is there.
  std::vector<std::optional<KeyByte>> seen_at_waits;
  console.on_wait([&] { seen_at_waits.push_back(console.take_waiting_key()); });
  EXPECT_EQ(console.take_waiting_key(), std::nullopt);
  console.wait_for_key();
  EXPECT_EQ(drain(console), (std::vector<Byte>{'a'}));
  console.wait_for_key();
  EXPECT_EQ(drain(console), (std::vector<Byte>{0, 72}));
  EXPECT_FALSE(console.has_ended());
  console.wait_for_key();
  EXPECT_TRUE(console.has_ended());
  EXPECT_EQ(console.take_waiting_key(), std::nullopt);
  EXPECT_EQ(seen_at_waits, (std::vector<std::optional<KeyByte>>(3)));
}

TEST(ScriptedConsole, TypedAheadKeysWaitAtOnceBehindTheKeyBeforeThem) {
  ScriptedConsole console("~x Down ~Down ~C-c y");
  EXPECT_EQ(drain(console), (std::vector<Byte>{'x'}));
  console.wait_for_key();
  EXPECT_EQ(drain(console), (std::vector<Byte>{0, 80, 0, 80, 3}));
  console.wait_for_key();
  EXPECT_EQ(drain(console), (std::vector<Byte>{'y'}));
}

TEST(ScriptedConsole, ADelayedKeyArrivesAfterItsLooksOrWhenTheProgramBlocks) {
  ScriptedConsole console("~2:Up ~1:Down");
  EXPECT_EQ(console.take_waiting_key(), std::nullopt);
  EXPECT_EQ(console.take_waiting_key(), std::nullopt);
  EXPECT_EQ(console.take_waiting_key(), KeyByte{0});
  EXPECT_EQ(console.take_waiting_key(), KeyByte{72});
  console.wait_for_key();  // the program blocks: Down arrives now
  EXPECT_EQ(drain(console), (std::vector<Byte>{0, 80}));
}

TEST(ScriptedConsole, TimePassesOnlyWhileTheProgramWaits) {
  ScriptedConsole console("@1500:a @2500:Up b");
  EXPECT_EQ(parse_key_script("@1500:a").at(0).ms_after_wait, 1500);
  EXPECT_EQ(console.clock_ms(), 0);
  // "a" comes 1500 ms into a wait of up to 2000.
  console.wait_for_key_until(2000);
  EXPECT_EQ(console.clock_ms(), 1500);
  EXPECT_EQ(drain(console), (std::vector<Byte>{'a'}));
  // Up takes 2500 ms: a wait of 2000 ends at its deadline without it, and
  // the next wait has it 500 ms later.
  console.wait_for_key_until(3500);
  EXPECT_EQ(console.clock_ms(), 3500);
  EXPECT_EQ(drain(console), (std::vector<Byte>{}));
  console.wait_for_key_until(10000);
  EXPECT_EQ(console.clock_ms(), 4000);
  EXPECT_EQ(drain(console), (std::vector<Byte>{0, 72}));
  // A key without a delay comes at once; a script that has run out lets
  // the time run to a deadline, and ends the console only at a wait
  // without one.
  console.wait_for_key();
  EXPECT_EQ(console.clock_ms(), 4000);
  EXPECT_EQ(drain(console), (std::vector<Byte>{'b'}));
  console.wait_for_key_until(6000);
  EXPECT_EQ(console.clock_ms(), 6000);
  EXPECT_FALSE(console.has_ended());
  console.wait_for_key();
  EXPECT_TRUE(console.has_ended());
  EXPECT_EQ(console.waits(), 6);
}

TEST(ScriptedConsole, RecordsOutputOnTheSharedScreen) {
  ScriptedConsole console;
  console.set_cursor({3, 4});
  console.put_byte('k');
  EXPECT_EQ(console.output(), (std::vector<Byte>{'k'}));
  EXPECT_EQ(console.screen().cell(3, 4).character, 'k');
  EXPECT_EQ(console.cursor(), (CursorPosition{3, 5}));
}

}  // namespace
}  // namespace korva::pc
