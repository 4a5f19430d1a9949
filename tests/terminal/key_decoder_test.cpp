// The key decoder: terminal bytes in, PC key bytes out, with no terminal.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korva::terminal {
namespace {

using Bytes = std::vector<pc::Byte>;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The key bytes' codes; a refused character has none.
Bytes drain(KeyDecoder& decoder) {
  Bytes keys;
  while (auto byte = decoder.take_key_byte()) {
    if (byte->source != pc::KeySource::kRefusedCharacter) {
      keys.push_back(byte->code);
    }
  }
  return keys;
}

// Feeds `input` in one read and lets the terminal fall quiet.
Bytes decode_all(std::string_view input, std::vector<KeyString> strings = {}) {
  KeyDecoder decoder(std::move(strings));
  decoder.feed(bytes_of(input));
  decoder.elapsed(kKeyWaitMs);
  return drain(decoder);
}

// Feeds `input` one byte per read, each read a little less than the wait
// after the one before.
Bytes decode_bytewise(std::string_view input,
                      std::vector<KeyString> strings = {}) {
  KeyDecoder decoder(std::move(strings));
  for (char c : input) {
    const pc::Byte byte = static_cast<pc::Byte>(c);
    decoder.feed(std::span<const pc::Byte>(&byte, 1));
    decoder.elapsed(kKeyWaitMs - 1);
  }
  decoder.elapsed(kKeyWaitMs);
  return drain(decoder);
}

// The sequences as the key map writes them: "ESC" for 1Bh, "<7F>" for a
// byte in hex, anything else as itself.
std::string unescape(std::string_view written) {
  std::string bytes;
  for (std::size_t at = 0; at < written.size();) {
    if (written.substr(at).starts_with("ESC")) {
      bytes += '\x1b';
      at += 3;
    } else if (written[at] == '<' && at + 3 < written.size() &&
               written[at + 3] == '>') {
      bytes += static_cast<char>(
          std::stoi(std::string(written.substr(at + 1, 2)), nullptr, 16));
      at += 4;
    } else {
      bytes += written[at++];
    }
  }
  return bytes;
}

Bytes parse_hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    bytes.push_back(static_cast<pc::Byte>(std::stoi(word, nullptr, 16)));
  }
  return bytes;
}

struct KeymapRow {
  std::string name;
  std::string keypad_mode;
  std::string normal_mode;
  Bytes pc_bytes;
};

std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
  std::ifstream file(std::string(KORVA_SOURCE_DIR) + "/tests/terminal/data/" +
                     name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(file, line);  // the header
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
      fields.push_back(field);
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::vector<KeymapRow> read_keymap() {
  std::vector<KeymapRow> rows;
  for (const auto& fields : read_tsv("keymap_verified.tsv")) {
    if (fields.size() >= 8) {
      rows.push_back({fields[0], fields[1], fields[2], parse_hex(fields[7])});
    }
  }
  return rows;
}

TEST(KeyDecoder, DecodesEveryKeyOfTheMeasuredKeymapInBothModes) {
  const std::vector<KeymapRow> rows = read_keymap();
  ASSERT_GT(rows.size(), 100u);
  for (const KeymapRow& row : rows) {
    if (row.keypad_mode == "(nothing)") {
      continue;  // the terminal sends nothing for it
    }
    SCOPED_TRACE(row.name);
    EXPECT_EQ(decode_all(unescape(row.keypad_mode)), row.pc_bytes);
    // Without keypad-transmit the keypad's Enter arrives as a line feed,
    // which is Ctrl+J's code; only keypad-transmit mode tells them apart.
    const Bytes normal = row.name == "KPEnter" ? Bytes{0x0A} : row.pc_bytes;
    EXPECT_EQ(decode_all(unescape(row.normal_mode)), normal);
  }
}

struct Case {
  std::string_view bytes;
  Bytes pc_keys;
};

// Sequences of terminals other than tmux, and keys beyond the measured map.
const Case kSequences[] = {
    // PuTTY and rxvt: F1-F4 as CSI 11~ to 14~.
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0, 59, 0, 60, 0, 61, 0, 62}},
    // The Linux console: F1-F5 as ESC [ [ A to E.
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    // rxvt: Home and End as 7~ and 8~, modifiers in the final byte.
    {"\x1b[7~\x1b[8~", {0, 0x47, 0, 0x4F}},
    {"\x1b[11^\x1b[21^\x1b[23$\x1b[2^\x1b[3@",
     {0, 94, 0, 103, 0, 0x87, 0, 0x92, 0, 0x93}},
    {"\x1b[a\x1bOd\x1bOc", {0, 0x48, 0, 0x73, 0, 0x74}},
    // rxvt and old xterm: ESC before a key's sequence is Alt.
    {"\x1b\x1b[A\x1b\x1bOP\x1b\x1b[6~", {0, 0x98, 0, 104, 0, 0xA1}},
    // Old xterm: modifiers after SS3.
    {"\x1bO2P\x1bO5S\x1bO3R", {0, 84, 0, 97, 0, 106}},
    // xterm: Shift, Ctrl and Alt with F1-F10; Ctrl+Alt counts as Alt.
    {"\x1b[1;2S\x1b[20;5~\x1b[19;3~\x1b[17;7~",
     {0, 87, 0, 102, 0, 111, 0, 109}},
    // Meta (xterm modifier 9) counts as Alt.
    {"\x1b[1;9A", {0, 0x98}},
    // The keypad in application mode gives its characters.
    {"\x1bOj\x1bOk\x1bOm\x1bOn\x1bOp\x1bOy\x1bOX",
     {'*', '+', '-', '.', '0', '9', '='}},
    // Alt with punctuation and shifted characters, as on a US keyboard.
    // ESC [ cut short by ESC is dropped; ESC ] is Alt+].
    {"\x1b[\x1b]", {0, 0x1B}},
    {"\x1b!\x1b@\x1b;\x1b/\x1b\t\x1b ",
     {0, 0x78, 0, 0x79, 0, 0x27, 0, 0x35, 0, 0xA5, ' '}},
    // Ctrl+Alt with a letter: the PC has no such key.
    {"\x1b\x01x", {'x'}},
    // Typed characters beyond ASCII: their code-page-437 byte.
    {"\xc3\xa9\xc3\x87\xe2\x96\x91\xc2\xa0", {0x82, 0x80, 0xB0, 0xFF}},
    // ...or no byte (a refused character), where code page 437 has no glyph
    // for them; a C1 control character is no key at all.
    {"a\xe2\x82\xac"
     "b\xf0\x9f\x98\x80"
     "c\xc2\x85",
     {'a', 'b', 'c'}},
    // Broken UTF-8 is dropped; the byte that broke it is decoded afresh.
    {"\xc3(\xe2\x96z\xff\xc0\xaf\xed\xa0\x80q", {'(', 'z', 'q'}},
    // Control characters and the two bytes that differ from the PC.
    {std::string_view("\x00\x01\x03\x09\x0a\x0d\x13\x1a\x1c\x7f", 10),
     {0, 3, 1, 3, 9, 10, 13, 0x13, 0x1A, 0x1C, 8}},
    // Unknown sequences are swallowed whole: mouse reports, device
    // answers, modifyOtherKeys, CSI P (the Linux console's Pause).
    {"\x1b[<0;12;5M\x1b[?1;2c\x1b[27;5;9~\x1b[P\x1b[99~\x1bOz\x1b[[Z\x1b[1;99A"
     "k",
     {'k'}},
    // A sequence cut short by a control byte is dropped; the byte stays.
    {"\x1b[1;\r\x1b[\x1b[B", {0x0D, 0, 0x50}},
};

TEST(KeyDecoder, DecodesTheSequencesOfOtherTerminals) {
  for (const Case& c : kSequences) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_all(c.bytes), c.pc_keys);
  }
}

struct KeypadRow {
  std::string terminal;
  std::string term;
  bool is_in_multiplexer;
  bool is_application_mode;
  std::string num_lock;
  std::string key;
  std::string sends;
  Bytes pc_bytes;
  std::string source;
};

// What each terminal's keypad sends, per keypad mode, and the PC key its
// label stands for ("-": none, as for Num Lock).
std::vector<KeypadRow> read_keypads() {
  std::vector<KeypadRow> rows;
  for (const auto& fields : read_tsv("keypad_by_terminal.tsv")) {
    if (fields.size() < 9) {
      continue;
    }
    rows.push_back({fields[0], fields[1], fields[2] == "set",
                    fields[3] == "application", fields[4], fields[5], fields[6],
                    fields[7] == "-" ? Bytes{} : parse_hex(fields[7]),
                    fields[8]});
  }
  return rows;
}

Bytes decode_for(const KeypadRow& row, bool is_bytewise) {
  KeyDecoder decoder({}, keypad_family(row.term, row.is_in_multiplexer));
  const std::string bytes = unescape(row.sends);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::size_t count = is_bytewise ? 1 : bytes.size();
    decoder.feed(std::span<const pc::Byte>(
        reinterpret_cast<const pc::Byte*>(bytes.data()) + at, count));
    at += count - 1;
    decoder.elapsed(kKeyWaitMs - 1);
  }
  decoder.elapsed(kKeyWaitMs);
  return drain(decoder);
}

// In the mode the console puts each terminal's keypad in (keypad_family),
// each key does what its label says; the rows of the other mode say what
// the terminal would send there, and why that mode is not chosen.
TEST(KeyDecoder, DecodesEachTerminalsKeypadAsItsLabelsSay) {
  const std::vector<KeypadRow> rows = read_keypads();
  ASSERT_GT(rows.size(), 100u);
  std::set<std::string> terminals_in_their_mode;
  for (const KeypadRow& row : rows) {
    const KeypadFamily family = keypad_family(row.term, row.is_in_multiplexer);
    if (family.is_application_mode != row.is_application_mode) {
      continue;
    }
    terminals_in_their_mode.insert(row.terminal);
    if (row.sends == "(nothing)") {
      continue;
    }
    SCOPED_TRACE(row.terminal + " (TERM=" + row.term +
                 (row.is_in_multiplexer ? ", in a multiplexer" : "") +
                 ") keypad " + row.key + ", Num Lock " + row.num_lock);
    EXPECT_EQ(decode_for(row, false), row.pc_bytes);
    EXPECT_EQ(decode_for(row, true), row.pc_bytes);
  }
  // Every terminal of the table has rows for the mode it is put in.
  std::set<std::string> terminals;
  for (const KeypadRow& row : rows) {
    terminals.insert(row.terminal);
  }
  EXPECT_EQ(terminals_in_their_mode, terminals);
}

TEST(KeyDecoder, TakesALineFeedAsEnterOnlyWhereTheKeypadSendsIt) {
  struct LineFeedCase {
    std::string_view term;
    bool is_in_multiplexer;
    Bytes pc_keys;
  };
  // alacritty, and tmux with the keypad in normal mode, send LF for the
  // keypad's Enter; the others tell Ctrl+J (LF) from it, which the line
  // editor then takes as a move down.
  const LineFeedCase kCases[] = {
      {"alacritty", false, {0x0D}},
      {"linux", true, {0x0D}},
      {"rxvt-unicode", true, {0x0D}},
      {"xterm-256color", false, {0x0A}},
      {"xterm-256color", true, {0x0A}},
      {"tmux-256color", false, {0x0A}},
      {"st-256color", false, {0x0A}},
      {"linux", false, {0x0A}},
      {"", false, {0x0A}},
  };
  for (const LineFeedCase& c : kCases) {
    SCOPED_TRACE(std::string(c.term) + (c.is_in_multiplexer ? " (mux)" : ""));
    KeyDecoder decoder({}, keypad_family(c.term, c.is_in_multiplexer));
    decoder.feed(bytes_of("\n"));
    EXPECT_EQ(drain(decoder), c.pc_keys);
  }
}

TEST(KeyDecoder, TakesSs3ArrowsAsArrowsOnlyWhereTheKeypadSendsThem) {
  // SS3 x is 8 in tmux (the key it forwards), Up in st; Alt goes with it.
  KeyDecoder st({}, keypad_family("st-256color", false));
  st.feed(bytes_of("\x1bOx\x1b\x1bOr\x1bOp\x1bOM"));
  EXPECT_EQ(drain(st), (Bytes{0, 0x48, 0, 0xA0, '0', 0x0D}));
  KeyDecoder tmux({}, keypad_family("tmux-256color", false));
  tmux.feed(bytes_of("\x1bOx\x1bOr\x1bOp"));
  EXPECT_EQ(drain(tmux), (Bytes{'8', '2', '0'}));
}

// A key at a time: an extended key's two bytes, an ordinary key's or a
// typed character's one, a refused character's 00h; after a byte taken
// alone, the rest of its key.
TEST(KeyDecoder, GivesKeysWholeAsItMadeThem) {
  using pc::KeySource;
  const auto key = [](const std::vector<pc::KeyByte>& bytes) {
    DecodedKey made;
    for (const pc::KeyByte byte : bytes) {
      made.bytes[made.size++] = byte;
    }
    return made;
  };
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b[18~\x1b[18~a\xc3\xa9\xe2\x82\xac\x1b[A"));
  EXPECT_EQ(decoder.take_key_byte(), (pc::KeyByte{0, KeySource::kKeyboard}));
  EXPECT_EQ(decoder.take_key(), key({{65, KeySource::kKeyboard}}));
  const std::optional<DecodedKey> f7 = decoder.take_key();
  ASSERT_TRUE(f7.has_value());
  EXPECT_EQ(*f7, key({{0, KeySource::kKeyboard}, {65, KeySource::kKeyboard}}));
  EXPECT_EQ(f7->code(), 65);
  EXPECT_EQ(decoder.take_key(), key({{'a', KeySource::kKeyboard}}));
  EXPECT_EQ(decoder.take_key(), key({{0x82, KeySource::kTypedCharacter}}));
  EXPECT_EQ(decoder.take_key(), key({{0, KeySource::kRefusedCharacter}}));
  EXPECT_EQ(decoder.take_key_byte(), (pc::KeyByte{0, KeySource::kKeyboard}));
  EXPECT_EQ(decoder.take_key_byte(), (pc::KeyByte{0x48, KeySource::kKeyboard}));
  EXPECT_EQ(decoder.take_key(), std::nullopt);
  EXPECT_FALSE(decoder.has_key_bytes());
}

TEST(KeyDecoder, JoinsASequenceThatArrivesInPieces) {
  for (const Case& c : kSequences) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_bytewise(c.bytes), c.pc_keys);
  }
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b[1"));
  decoder.elapsed(kKeyWaitMs - 1);
  EXPECT_FALSE(decoder.has_key_bytes());
  decoder.feed(bytes_of(";5"));
  decoder.elapsed(kKeyWaitMs - 1);
  decoder.feed(bytes_of("Ax"));
  EXPECT_EQ(drain(decoder), (Bytes{0, 0x8D, 'x'}));
}

TEST(KeyDecoder, SettlesAnUnfinishedSequenceOnceTheTerminalIsQuiet) {
  const Case kCases[] = {
      {"\x1b", {0x1B}},         // the Esc key
      {"\x1b\x1b", {0, 0x01}},  // Alt+Esc
      {"\x1b[", {0, 0x1A}},     // Alt+[
      {"\x1bO", {0, 0x18}},     // Alt+O
      {"\x1b[1;", {}},          // a sequence cut off: dropped
      {"\x1b[[", {}},
      {"\xe2\x96", {}},  // a character cut off: dropped
      {"a\x1b", {'a', 0x1B}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    decoder.feed(bytes_of(c.bytes));
    const Bytes before = drain(decoder);
    EXPECT_EQ(decoder.ms_until_settled(), kKeyWaitMs);
    decoder.elapsed(kKeyWaitMs - 10);
    EXPECT_EQ(decoder.ms_until_settled(), 10);
    EXPECT_FALSE(decoder.has_key_bytes());
    decoder.elapsed(10);
    Bytes all = before;
    const Bytes after = drain(decoder);
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_EQ(all, c.pc_keys);
    EXPECT_EQ(decoder.ms_until_settled(), std::nullopt);
    // After settling, the next byte starts afresh.
    decoder.feed(bytes_of("A"));
    EXPECT_EQ(drain(decoder), Bytes{'A'});
  }
}

// What the line editor tells apart: a typed character beyond ASCII from a
// PC key byte of the same value, and a character without a glyph.
TEST(KeyDecoder, MarksTheCharactersTypedBeyondAscii) {
  using pc::KeyByte;
  using pc::KeySource;
  constexpr KeySource kTyped = KeySource::kTypedCharacter;
  struct SourceCase {
    std::string_view bytes;
    std::vector<KeyByte> keys;
  };
  const SourceCase kCases[] = {
      {"\xc3\xa9", {{0x82, kTyped}}},                          // é
      {"\xc3\x9c\xc3\x9f", {{0x9A, kTyped}, {0xE1, kTyped}}},  // Ü ß
      {"\xe2\x95\x9a", {{0xC8, kTyped}}},  // ╚, whose bit 7 off is "H"
      {"\xe2\x82\xac", {{0, KeySource::kRefusedCharacter}}},      // €
      {"\xf0\x9f\x98\x80", {{0, KeySource::kRefusedCharacter}}},  // an emoji
      // Keys are the keyboard's, whatever their bytes.
      {"H\x1b[A", {{'H'}, {0}, {0x48}}},
      {"\x1b[1;3A", {{0}, {0x98}}},  // Alt+Up, scan code 98h
  };
  for (const SourceCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    decoder.feed(bytes_of(c.bytes));
    decoder.elapsed(kKeyWaitMs);
    std::vector<KeyByte> keys;
    while (auto byte = decoder.take_key_byte()) {
      keys.push_back(*byte);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyDecoder, NeedsNoWaitForACompleteKey) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b[A\x1bOPq\xc3\xa9"));
  EXPECT_EQ(drain(decoder), (Bytes{0, 0x48, 0, 59, 'q', 0x82}));
  EXPECT_EQ(decoder.ms_until_settled(), std::nullopt);
}

TEST(KeyDecoder, AnswersCompleteNeedMoreOrInvalid) {
  struct StatusCase {
    std::string_view bytes;
    DecodeStatus status;
    std::size_t length;
  };
  const StatusCase kCases[] = {
      {"", DecodeStatus::kNeedMore, 0},
      {"\x1b", DecodeStatus::kNeedMore, 0},
      {"\x1b[15", DecodeStatus::kNeedMore, 0},
      {"\x1b[[", DecodeStatus::kNeedMore, 0},
      {"\x1b\x1b[1;3", DecodeStatus::kNeedMore, 0},
      {"\xf0\x9f", DecodeStatus::kNeedMore, 0},
      {"\x1b[15~x", DecodeStatus::kComplete, 5},
      {"\x1bOPx", DecodeStatus::kComplete, 3},
      {"\x1bxy", DecodeStatus::kComplete, 2},
      {"\x1b\x1bx", DecodeStatus::kComplete, 2},
      {"\xc3\xa9x", DecodeStatus::kComplete, 2},
      {"\x1b[99~x", DecodeStatus::kInvalid, 5},
      {"\x1b[1\rx", DecodeStatus::kInvalid, 3},
      {"\x1b\x01x", DecodeStatus::kInvalid, 2},
      {"\x1b\xc3\xa9", DecodeStatus::kInvalid, 1},
      {"\xc3(", DecodeStatus::kInvalid, 1},
      {"\xe2\x82\xac", DecodeStatus::kComplete, 3},
      {"\xc2\x85", DecodeStatus::kInvalid, 2},
  };
  for (const StatusCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodeResult result = decode_key(bytes_of(c.bytes), {}, false);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.length, c.length);
  }
}

TEST(KeyDecoder, DropsAnOverlongSequenceToItsEnd) {
  const std::string overlong =
      "\x1b[" + std::string(200, '1') + ";" + std::string(100, '2') + "Az";
  EXPECT_EQ(decode_all(overlong), Bytes{'z'});
  EXPECT_EQ(decode_bytewise(overlong), Bytes{'z'});
  // Cut off before its final byte, it is forgotten once the terminal is
  // quiet, and what comes later is decoded as usual.
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b[" + std::string(100, '1')));
  decoder.elapsed(kKeyWaitMs);
  decoder.feed(bytes_of("Az"));
  EXPECT_EQ(drain(decoder), (Bytes{'A', 'z'}));
}

TEST(KeyDecoder, UsesTheTerminalsOwnStringsWhereTheTableHasNone) {
  const std::vector<KeyString> strings = {
      {"\x1b[25~", {Key::kF1, kShift}},  // the Linux console's Shift+F1
      {"\x1b\t", {Key::kTab, kShift}},   // the Linux console's back tab
      {"\x1b#1", {Key::kF1, 0}},         // a string outside the grammar
      {"\x1b[A", {Key::kDown, 0}},       // contradicts the table: ignored
  };
  const Case kCases[] = {
      {"\x1b[25~", {0, 84}},      {"\x1b\t", {0, 0x0F}}, {"\x1b#1", {0, 59}},
      {"\x1b#2", {0, 0x7A, '2'}},  // not the TERM's string: Alt+# and 2
      {"\x1b[A", {0, 0x48}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_all(c.bytes, strings), c.pc_keys);
    EXPECT_EQ(decode_bytewise(c.bytes, strings), c.pc_keys);
  }
  EXPECT_EQ(decode_all("\x1b[25~\x1b\t"), (Bytes{0, 0xA5}));
}

// The decoder compares a string's first eight bytes at once: strings longer
// than that, alike in those eight, a prefix of them and a string given twice
// are told apart as a byte-by-byte comparison would.
TEST(KeyDecoder, TellsApartTerminalStringsAlikeInTheirFirstBytes) {
  const std::vector<KeyString> strings = {
      {"\x1b#abcdefgh1", {Key::kF1, 0}},
      {"\x1b#abcdefgh2", {Key::kF2, 0}},
      {"\x1b#ab", {Key::kF3, 0}},
      {"\x1b#ab", {Key::kF4, 0}},  // the first of equal strings wins
  };
  const Case kCases[] = {
      {"\x1b#abcdefgh1", {0, 59}},
      {"\x1b#abcdefgh2", {0, 60}},
      {"\x1b#ab", {0, 61}},
      {"\x1b#abx", {0, 61, 'x'}},
      {"\x1b#abcdefgh3", {0, 61, 'c', 'd', 'e', 'f', 'g', 'h', '3'}},
      {"\x1b#abcdefgh", {0, 61, 'c', 'd', 'e', 'f', 'g', 'h'}},
      {"\x1b#a", {0, 0x7A, 'a'}},  // Alt+# and a
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_all(c.bytes, strings), c.pc_keys);
    EXPECT_EQ(decode_bytewise(c.bytes, strings), c.pc_keys);
    const DecodeResult whole = decode_key(bytes_of(c.bytes), strings, true);
    // The first key alone, from the strings as given.
    EXPECT_EQ(whole.pc_key,
              Bytes(c.pc_keys.begin(),
                    c.pc_keys.begin() +
                        static_cast<std::ptrdiff_t>(whole.pc_key.size())));
  }
}

TEST(KeyCapabilities, NumberFunctionKeysPastTwelveAsXtermDoes) {
  struct CapabilityCase {
    std::string_view name;
    Bytes pc_key;
  };
  const CapabilityCase kCases[] = {
      {"kf1", {0, 59}},    {"kf12", {0, 0x86}}, {"kf13", {0, 84}},
      {"kf22", {0, 93}},   {"kf25", {0, 94}},   {"kf36", {0, 0x8A}},
      {"kf37", {0, 94}},   {"kf49", {0, 104}},  {"kf60", {0, 0x8C}},
      {"kf61", {0, 104}},  {"kcbt", {0, 0x0F}}, {"kUP5", {0, 0x8D}},
      {"kDC3", {0, 0xA3}}, {"kent", {0x0D}},
  };
  const std::vector<KeyCapability> capabilities = key_capabilities();
  for (const CapabilityCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto found =
        std::find_if(capabilities.begin(), capabilities.end(),
                     [&](const KeyCapability& k) { return k.name == c.name; });
    ASSERT_NE(found, capabilities.end());
    EXPECT_EQ(pc_key_bytes_for(found->stroke), c.pc_key);
  }
}

}  // namespace
}  // namespace korva::terminal
