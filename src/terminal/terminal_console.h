// The real console: the text screen mirrored onto the terminal the program
// runs in, and the terminal's keys decoded into PC key bytes. Written on
// termios and ANSI output, not on curses; never switches to the alternate
// screen, so the last screen stays in place when the program ends. A
// terminal smaller than 80 x 25 cannot show the screen: the console then
// shows a notice of the size instead and drops every key but those that
// leave where the program waits (set_leaving_keys), which the notice names.
#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_renderer.h"
#include "terminal/terminal_family.h"
#include "terminal/terminal_raw_mode.h"
#include "terminal/terminal_signals.h"

namespace korva::terminal {

// What a terminal console runs on: the terminal's two descriptors, the
// environment it reads (TERM, the locale's variables, the multiplexers'),
// and the clock it measures time on. The programs pass the process's own:
// standard input and output, std::getenv and the steady clock.
struct TerminalSurroundings {
  using TimePoint = std::chrono::steady_clock::time_point;

  int input_fd;
  int output_fd;
  // A variable's value, or null when it is not set (getenv's answer).
  std::function<const char*(const char*)> environment;
  std::function<TimePoint()> clock;
};

class TerminalConsole final : public pc::Console {
 public:
  // The console on the terminal that `surroundings` name. Nothing, with the
  // reason in `why_not`, when input or output is not a terminal (or another
  // terminal console is open); the terminal is then left untouched.
  static std::unique_ptr<TerminalConsole> open(
      TerminalSurroundings surroundings, std::string& why_not);

  // Sends the last frame, leaves it on the terminal with the cursor where
  // the text screen has it, and gives back the terminal's modes and the
  // signal actions found at open().
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void put_byte(pc::Byte byte) override;
  void put_glyph(pc::Byte byte) override;
  void put_record(std::span<const pc::Byte> bytes) override;
  void ring_bell() override;
  std::optional<pc::KeyByte> take_waiting_key() override;
  void wait_for_key() override;
  std::int64_t clock_ms() const override;
  void wait_for_key_until(std::int64_t deadline) override;
  bool has_ended() const override;
  pc::CursorPosition cursor() const override { return screen_.cursor(); }
  void set_cursor(pc::CursorPosition position) override;
  void blank_screen() override;
  const pc::TextScreen& screen() const override { return screen_; }
  void set_leaving_keys(std::span<const pc::Byte> codes,
                        std::string_view words) override;

 private:
  using TimePoint = TerminalSurroundings::TimePoint;

  TerminalConsole(TerminalSurroundings surroundings, const termios& original,
                  GlyphSet glyphs, CharacterRepeat repeat,
                  std::vector<KeyString> key_strings,
                  const KeypadFamily& family, std::string_view start_modes);

  // Looked at in every keyboard check: the usual answer, no flag set, is
  // found inline.
  void act_on_signals() {
    if (signals_.has_flags()) {
      act_on_signal_flags();
    }
  }
  void act_on_signal_flags();
  void note_change();
  void note_bytes_written(int count);
  void flush_if_due(TimePoint now);
  // Sends what changed (and `trailer`) in one write.
  void flush(std::string_view trailer = {});
  void write_all(std::string_view bytes);
  // Blocks for input, a signal or the settling of a key sequence, and no
  // later than `deadline` on clock_ms()'s clock when one is given.
  void block_for_input(std::optional<std::int64_t> deadline = std::nullopt);
  void wait_for_key(std::optional<std::int64_t> deadline);
  void read_input(short events);
  void note_time_passed(TimePoint now);
  void update_size();
  // Looked at wherever keys are taken: the usual answer, a terminal large
  // enough, is found inline.
  void drop_keys_while_too_small() {
    if (columns_ < pc::kColumns || rows_ < pc::kRows) {
      drop_keys_out_of_view();
    }
  }
  void drop_keys_out_of_view();
  bool has_key_bytes() const;
  // The next key byte already read, if one waits.
  std::optional<pc::KeyByte> next_key_byte();
  // A keyboard check that may look at the clock, flush, poll or act on a
  // signal: every one take_waiting_key does not answer at once.
  std::optional<pc::KeyByte> take_waiting_key_after_look();

  // Declared first so that it goes last, after the modes are back.
  SignalGuard signals_;
  int input_fd_;
  int output_fd_;
  std::function<TimePoint()> clock_;
  std::optional<RawModeGuard> raw_mode_;
  KeyDecoder decoder_;
  GlyphSet glyphs_;
  CharacterRepeat repeat_;
  std::string_view start_modes_;  // sent at the start and after SIGCONT
  pc::TextScreen screen_;
  pc::TextScreen shown_;  // what the terminal shows now
  std::string prefix_;    // mode changes to send with the next frame
  // While the terminal is too small: the codes of the keys taken then (those
  // that leave where the program waits), the words for them in the size
  // notice, and such keys waiting (PC key bytes).
  std::vector<pc::Byte> codes_taken_while_hidden_;
  std::string hint_while_hidden_;
  std::string shown_hint_;  // the one in the notice on the terminal
  std::deque<pc::KeyByte> keys_taken_while_hidden_;
  bool needs_full_redraw_ = true;
  bool has_changes_ = true;
  bool is_too_small_ = false;
  bool has_ended_ = false;
  bool has_lost_output_ = false;
  int columns_ = pc::kColumns;
  int rows_ = pc::kRows;
  int bytes_since_clock_look_ = 0;
  TimePoint first_change_;
  TimePoint last_tick_;
  // Bytes were written since the last frame; the clock's last look (for
  // those bytes, or by a keyboard check) and the checks since.
  bool has_written_since_frame_ = false;
  TimePoint last_clock_look_;
  int checks_since_clock_look_ = 0;
  bool is_clock_look_acted_on_ = false;  // by a keyboard check
  TimePoint last_input_poll_{};          // the last look for a waiting key
};

}  // namespace korva::terminal
