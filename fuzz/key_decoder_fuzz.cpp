// libFuzzer target for the key decoder: arbitrary terminal bytes, cut into
// reads with pauses between them, against a decoder that also knows a few
// TERM strings and reads the keypad as one of the terminal families do. Checks
// that the decoder never crashes, never keeps bytes after the terminal has been
// quiet, and only ever gives whole PC keys.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using korva::pc::Byte;
using korva::pc::KeyByte;
using korva::pc::KeySource;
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
  ++data;
  --size;
  KeyDecoder decoder({{"\x1b[25~", {Key::kF1, korva::terminal::kShift}},
                      {"\x1b\t", {Key::kTab, korva::terminal::kShift}},
                      {"\x1b#1", {Key::kF2, 0}}},
                     korva::terminal::keypad_family(term, false));
  std::vector<KeyByte> keys;
  // The first byte of each chunk says how long the read is and how long the
  // terminal pauses after it.
  std::size_t at = 0;
  while (at < size) {
    const Byte control = data[at++];
    const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
    decoder.feed({data + at, length});
    at += length;
    decoder.elapsed((control >> 5) * 10);
    while (auto byte = decoder.take_key_byte()) {
      keys.push_back(*byte);
    }
  }
  decoder.elapsed(korva::terminal::kKeyWaitMs);
  while (auto byte = decoder.take_key_byte()) {
    keys.push_back(*byte);
  }
  if (decoder.ms_until_settled().has_value()) {
    std::abort();  // bytes kept after the terminal fell quiet
  }
  check_whole_keys(keys);
  return 0;
}
