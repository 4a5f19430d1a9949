// Turns the bytes a terminal sends for its keys into PC key bytes: xterm and
// its kin, tmux and screen, PuTTY, mlterm, st, alacritty and rxvt, the Linux
// console, and whatever the TERM's own terminfo strings add; the keypad as
// each terminal family sends it. Plain code: time is passed in; nothing here
// reads a terminal or sleeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/key_byte.h"
#include "pc/types.h"
#include "terminal/terminal_family.h"
#include "terminal/terminal_keys.h"

namespace korva::terminal {

// How long the terminal may pause inside one key's bytes. An ESC followed by
// nothing for this long is the Esc key itself.
constexpr int kKeyWaitMs = 50;

// Longest key sequence kept whole; a longer one is dropped to its end.
constexpr std::size_t kMaxSequenceLength = 32;

enum class DecodeStatus { kComplete, kNeedMore, kInvalid };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kNeedMore;
  // Complete: the bytes the key took. Invalid: the bytes to drop.
  std::size_t length = 0;
  // Complete: the key's PC bytes (00h and the scan code for an extended key);
  // a typed character's one code page 437 byte; none for a refused one.
  std::vector<pc::Byte> pc_key;
  // Complete: a PC key, or a character typed beyond ASCII (kept or refused).
  pc::KeySource source = pc::KeySource::kKeyboard;
  // Invalid: the dropped bytes are the start of an overlong sequence whose
  // remaining parameter bytes and final byte are to be dropped as well.
  bool is_inside_sequence = false;
};

// Decodes the key at the start of `input`. `terminal_strings` are the TERM's
// own key strings; a built-in sequence wins over them. `is_quiet` says the
// terminal has paused for kKeyWaitMs, so an unfinished sequence is settled
// now: a lone ESC is Esc, ESC and one byte is Alt with that byte, anything
// else unfinished is dropped. Never answers kNeedMore when quiet. `family`
// says what the keypad's bytes mean where terminals differ.
DecodeResult decode_key(std::span<const pc::Byte> input,
                        std::span<const KeyString> terminal_strings,
                        bool is_quiet, const KeypadFamily& family = {});

// A terminal string as the decoder compares it: its first eight bytes, as
// they lie in memory, read as one number, and the bits of those of them it
// has; its length and its place among the strings.
struct PackedKeyString {
  std::uint64_t head = 0;
  std::uint64_t mask = 0;
  std::uint32_t size = 0;
  std::uint32_t place = 0;
};

// A key as the decoder made it: an ordinary key's character code, a typed
// character's code page 437 byte (or a refused character), or an extended
// key's 00h and scan code. Eight bytes, so that the decoder's queue of keys
// is counted and indexed by a shift.
struct alignas(8) DecodedKey {
  std::array<pc::KeyByte, 2> bytes{};
  std::uint8_t size = 0;
  // The code a program tells the key by: an ordinary key's character code,
  // an extended key's scan code.
  pc::Byte code() const { return bytes[size - 1].code; }
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

// The decoder as the terminal console runs it: bytes are fed as they are
// read, time is reported as it passes, and PC key bytes come out in order,
// one at a time or a key at a time.
class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<KeyString> terminal_strings = {},
                      KeypadFamily family = {});

  // Bytes just read from the terminal; the terminal is no longer quiet.
  void feed(std::span<const pc::Byte> bytes);
  // `ms` milliseconds passed without input; settles what was waiting for
  // more once the terminal has been quiet for kKeyWaitMs.
  void elapsed(int ms);
  // How long until elapsed() would settle something; nothing when no byte
  // waits, so the caller may block without a time limit.
  std::optional<int> ms_until_settled() const;

  bool has_key_bytes() const { return next_key_ < keys_.size(); }
  std::optional<pc::KeyByte> take_key_byte();
  // The next key whole; where take_key_byte has taken the first of its
  // bytes, the rest of it.
  std::optional<DecodedKey> take_key();

 private:
  void accept(pc::Byte byte);
  void settle(bool is_quiet);

  std::vector<KeyString> terminal_strings_;
  std::vector<PackedKeyString> packed_strings_;
  KeypadFamily family_;
  std::vector<pc::Byte> pending_;
  // The keys made and not yet taken whole, from keys_[next_key_]; of that
  // one, take_key_byte has taken the bytes before next_key_byte_.
  std::vector<DecodedKey> keys_;
  std::size_t next_key_ = 0;
  std::uint8_t next_key_byte_ = 0;
  int quiet_ms_ = 0;
  bool is_dropping_sequence_ = false;
};

}  // namespace korva::terminal
