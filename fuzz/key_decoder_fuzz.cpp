// libFuzzer target for the key decoder: arbitrary terminal bytes, cut into
// reads with pauses between them, against a decoder that also knows a few
// TERM strings and reads the keypad as one of the terminal families do. Checks
// that the decoder never crashes, never keeps bytes after the terminal has been
// quiet, and only ever gives whole PC keys, whether they are taken a byte at
// a time, a key at a time (a whole key is an extended key's 00h and scan code
// or one byte alone) or by turns.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using korva::pc::Byte;
using korva::pc::KeyByte;
using korva::pc::KeySource;
using korva::terminal::DecodedKey;
using korva::terminal::Key;
using korva::terminal::KeyDecoder;
using korva::terminal::KeyString;

// Extended keys the decoder can give: their scan codes are never 00h, and
// are PC key bytes. A typed character is one byte beyond ASCII; a refused
// one is 00h alone.
void check_whole_keys(const std::vector<KeyByte>& keys) {
  for (std::size_t at = 0; at < keys.size(); ++at) {
    switch (keys[at].source) {
      case KeySource::kTypedCharacter:
        if (keys[at].code < 0x80) {
          std::abort();
        }
        continue;
      case KeySource::kRefusedCharacter:
        if (keys[at].code != 0x00) {
          std::abort();
        }
        continue;
      case KeySource::kKeyboard:
        break;
    }
    if (keys[at].code == 0x00) {
      if (at + 1 == keys.size() || keys[at + 1].code == 0x00 ||
          keys[at + 1].source != KeySource::kKeyboard) {
        std::abort();
      }
      ++at;
    }
  }
}

enum class Taking { kBytes, kKeys, kByTurns };

// Takes every key byte that waits, as `taking` says, onto `keys`.
// `is_inside_key`: a key's 00h was taken alone, and its scan code waits.
void take_all(KeyDecoder& decoder, Taking taking, std::vector<KeyByte>& keys,
              bool& is_inside_key) {
  bool is_bytes_turn = taking != Taking::kKeys;
  while (decoder.has_key_bytes()) {
    if (is_bytes_turn) {
      const KeyByte byte = *decoder.take_key_byte();
      keys.push_back(byte);
      is_inside_key = !is_inside_key && byte.code == 0x00 &&
                      byte.source == KeySource::kKeyboard;
    } else {
      const DecodedKey key = *decoder.take_key();
      const bool is_extended = key.bytes[0].code == 0x00 &&
                               key.bytes[0].source == KeySource::kKeyboard;
      // A whole key is two bytes exactly where it is extended; the rest of
      // one whose 00h went alone is its scan code.
      if (key.size < 1 || key.size > 2 ||
          (is_inside_key ? key.size != 1 : (key.size == 2) != is_extended)) {
        std::abort();
      }
      keys.insert(keys.end(), key.bytes.begin(), key.bytes.begin() + key.size);
      is_inside_key = false;
    }
    if (taking == Taking::kByTurns) {
      is_bytes_turn = !is_bytes_turn;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the family: tmux's SS3 digits, st's SS3 arrows, or
  // alacritty's line feed for Enter.
  constexpr const char* kTerms[] = {"tmux-256color", "st-256color", "alacritty",
                                    "xterm"};
  const char* term = kTerms[data[0] % 4];
  // The next bits of it: how the keys are taken.
  constexpr Taking kTakings[] = {Taking::kBytes, Taking::kKeys,
                                 Taking::kByTurns, Taking::kBytes};
  const Taking taking = kTakings[(data[0] >> 2) % 4];
  ++data;
  --size;
  KeyDecoder decoder({{"\x1b[25~", {Key::kF1, korva::terminal::kShift}},
                      {"\x1b\t", {Key::kTab, korva::terminal::kShift}},
                      {"\x1b#1", {Key::kF2, 0}}},
                     korva::terminal::keypad_family(term, false));
  std::vector<KeyByte> keys;
  bool is_inside_key = false;
  // The first byte of each chunk says how long the read is and how long the
  // terminal pauses after it.
  std::size_t at = 0;
  while (at < size) {
    const Byte control = data[at++];
    const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
    decoder.feed({data + at, length});
    at += length;
    decoder.elapsed((control >> 5) * 10);
    take_all(decoder, taking, keys, is_inside_key);
  }
  decoder.elapsed(korva::terminal::kKeyWaitMs);
  take_all(decoder, taking, keys, is_inside_key);
  if (decoder.ms_until_settled().has_value()) {
    std::abort();  // bytes kept after the terminal fell quiet
  }
  check_whole_keys(keys);
  return 0;
}
