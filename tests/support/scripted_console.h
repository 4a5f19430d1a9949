// A console for tests: the same text screen as the terminal, and a keyboard
// driven by a script that models time. A scripted key becomes available only
// when the program blocks for a key; a key marked as typed ahead is waiting
// at once. A script that runs out ends the console, as a closed terminal
// does, so a test can never hang.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console.h"

namespace korva::pc {

struct ScriptedKey {
  std::vector<Byte> bytes;  // PC key bytes: one, or 00h and a scan code
  bool is_typed_ahead = false;
  // For a typed-ahead key: how many looks at the keyboard pass before it
  // arrives (0: it is there at once).
  int polls_before_arrival = 0;
  // For any other key: how many milliseconds it comes after the program
  // starts to wait for it.
  std::int64_t ms_after_wait = 0;
  // A PC key, or a character typed beyond ASCII (one byte, 00h if refused).
  KeySource source = KeySource::kKeyboard;
};

// Parses a key script: key names separated by blanks ("Down Down F1 y"),
// 'quoted text' for one key per character (UTF-8: a character beyond ASCII
// is typed as the terminal console delivers it, its code page 437 byte or a
// refused character; so is a name of one such character), "~" before a key
// or text to mark
// it as typed ahead, "~N:" to let it arrive after N looks at the keyboard,
// "@N:" to let it come N milliseconds after the program starts waiting.
// Throws std::invalid_argument on an unknown name; scripts are test data.
std::vector<ScriptedKey> parse_key_script(std::string_view script);

class ScriptedConsole final : public Console {
 public:
  explicit ScriptedConsole(std::vector<ScriptedKey> script = {});
  explicit ScriptedConsole(std::string_view script)
      : ScriptedConsole(parse_key_script(script)) {}

  void put_byte(Byte byte) override;
  void put_glyph(Byte byte) override;
  void ring_bell() override { ++bells_; }
  std::optional<KeyByte> take_waiting_key() override;
  void wait_for_key() override;
  // Time passes only while the program waits for a key: as long as the next
  // key takes to come, or up to the deadline. A script that has run out
  // ends the console at a wait without a deadline, and lets the time run to
  // the deadline at one with it.
  std::int64_t clock_ms() const override { return clock_ms_; }
  void wait_for_key_until(std::int64_t deadline) override;
  bool has_ended() const override { return has_ended_; }
  CursorPosition cursor() const override { return screen_.cursor(); }
  void set_cursor(CursorPosition position) override {
    screen_.set_cursor(position);
  }
  void blank_screen() override { screen_.blank(); }
  const TextScreen& screen() const override { return screen_; }
  // Kept for tests: this console always shows its screen, and has no use
  // for them.
  void set_leaving_keys(std::span<const Byte> codes,
                        std::string_view words) override {
    leaving_codes_.assign(codes.begin(), codes.end());
    leaving_words_ = words;
  }
  const std::vector<Byte>& leaving_codes() const { return leaving_codes_; }
  const std::string& leaving_words() const { return leaving_words_; }

  // Every byte the program sent to the console, in order.
  const std::vector<Byte>& output() const { return output_; }
  // Script keys not yet released to the keyboard.
  std::size_t unreleased_keys() const { return script_.size(); }
  // How often the program blocked for a key.
  int waits() const { return waits_; }
  // How often the program rang the bell.
  int bells() const { return bells_; }
  // Called each time the program blocks for a key, before the next key is
  // released: a test looks at the screen, or changes the world, as the user
  // would while the program waits.
  void on_wait(std::function<void()> callback) {
    on_wait_ = std::move(callback);
  }

 private:
  struct ArrivingKey {
    std::deque<KeyByte> bytes;
    int polls_before_arrival = 0;
  };

  static std::deque<KeyByte> key_bytes(const ScriptedKey& key);
  void release_next_key();
  void release_typed_ahead_keys();
  // The program blocks: the test's callback, and the count.
  void note_wait();

  TextScreen screen_;
  std::deque<ScriptedKey> script_;
  std::deque<ArrivingKey> keyboard_;
  std::vector<Byte> output_;
  std::vector<Byte> leaving_codes_;
  std::string leaving_words_;
  bool has_ended_ = false;
  int waits_ = 0;
  int bells_ = 0;
  std::int64_t clock_ms_ = 0;
  std::function<void()> on_wait_;
};

}  // namespace korva::pc
