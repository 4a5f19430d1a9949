// Turns the bytes a terminal sends for its keys into PC key bytes: xterm and
// its kin, tmux and screen, PuTTY and rxvt, the Linux console, and whatever
// the TERM's own terminfo strings add. Plain code: time is passed in; nothing
// here reads a terminal or sleeps.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/terminal_keys.h"
#include "platform/types.h"

namespace korva::platform {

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
  // Complete: the key's PC bytes (00h and the scan code for an extended key).
  std::vector<Byte> pc_key;
  // Invalid: the dropped bytes are the start of an overlong sequence whose
  // remaining parameter bytes and final byte are to be dropped as well.
  bool is_inside_sequence = false;
};

// Decodes the key at the start of `input`. `terminal_strings` are the TERM's
// own key strings; a built-in sequence wins over them. `is_quiet` says the
// terminal has paused for kKeyWaitMs, so an unfinished sequence is settled
// now: a lone ESC is Esc, ESC and one byte is Alt with that byte, anything
// else unfinished is dropped. Never answers kNeedMore when quiet.
DecodeResult decode_key(std::span<const Byte> input,
                        std::span<const KeyString> terminal_strings,
                        bool is_quiet);

// Whether the keypad is put in application mode for a terminal of this
// TERM (cursor keys are in application mode on every terminal). It is, so
// that the keypad's Enter (SS3 M) differs from Ctrl+J: tmux sends a line
// feed for it otherwise. It is not on rxvt and its kin nor on the Linux
// console: their application keypad sends the arrows (Num Lock off) as
// SS3 x, r, t and v, which are the digits 8, 2, 4 and 6 everywhere, while
// their normal keypad sends the cursor keys and Enter as the main keys do,
// and digits as digits.
bool wants_application_keypad(std::string_view term);

// The decoder as the terminal console runs it: bytes are fed as they are
// read, time is reported as it passes, and PC key bytes come out in order.
class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<KeyString> terminal_strings = {});

  // Bytes just read from the terminal; the terminal is no longer quiet.
  void feed(std::span<const Byte> bytes);
  // `ms` milliseconds passed without input; settles what was waiting for
  // more once the terminal has been quiet for kKeyWaitMs.
  void elapsed(int ms);
  // How long until elapsed() would settle something; nothing when no byte
  // waits, so the caller may block without a time limit.
  std::optional<int> ms_until_settled() const;

  bool has_key_bytes() const { return next_key_byte_ < key_bytes_.size(); }
  std::optional<Byte> take_key_byte();

 private:
  void accept(Byte byte);
  void settle(bool is_quiet);

  std::vector<KeyString> terminal_strings_;
  std::vector<Byte> pending_;
  std::vector<Byte> key_bytes_;
  std::size_t next_key_byte_ = 0;
  int quiet_ms_ = 0;
  bool is_dropping_sequence_ = false;
};

}  // namespace korva::platform
