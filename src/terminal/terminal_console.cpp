// The terminal console: a ppoll() that lets the waited signals in and
// blocks without a time limit unless a key sequence is half read or the
// caller has a deadline, frames sent in one write each, and what the signal
// flags ask for acted on between the two.
#include "terminal/terminal_console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/signal_block.h"
#include "host/write_all.h"
#include "terminal/terminal_terminfo.h"
#include "terminal/terminal_type.h"

namespace korva::terminal {
namespace {

// Changes shown on the terminal at the latest this long after they were
// made, while the program writes without waiting for keys.
constexpr auto kFlushDelay = std::chrono::milliseconds(30);
// While bytes are written, the clock is read for that once every this many
// bytes, not for each one.
constexpr int kBytesPerClockLook = 64;
// While the program writes, the terminal is asked for a waiting key at most
// this often: a keyboard check comes with every record written, and each
// would otherwise be a system call, one for each record of a screen. Nobody
// types faster than this.
constexpr auto kInputPollInterval = std::chrono::milliseconds(1);
// While the program draws, one look at the clock serves this many keyboard
// checks: a screen makes hundreds of checks within a millisecond, and the
// clock costs more than the rest of a check.
constexpr int kChecksPerClockLook = 16;

// Cursor keys in application mode, the keypad in the mode that makes its
// keys do what their labels say on this terminal (keypad_family), and the
// cursor shown, since the screen's cursor is the user's place and a
// program run before may have hidden the terminal's.
constexpr std::string_view kStartModesApplicationKeypad =
    "\x1b[?1h\x1b=\x1b[?25h";
constexpr std::string_view kStartModesNormalKeypad = "\x1b[?1h\x1b>\x1b[?25h";
constexpr char kBell = '\a';
// Normal colours, cursor keys and keypad back in normal mode.
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?1l\x1b>";

// The name of the locale that sets the character set, lower-cased: the
// first of LC_ALL, LC_CTYPE and LANG that is set; empty when none is.
// The locale that sets the character set: the first of LC_ALL, LC_CTYPE and
// LANG that is set, as setlocale(LC_CTYPE, "") would take it; "C" when none
// is.
std::string character_set_locale(const TerminalSurroundings& surroundings) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = surroundings.environment(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "C";
}

// ASCII's letters alone, as tolower() in the C locale the menu runs in;
// without the C library's call, bound at start for this one look.
std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

bool says_utf8(const std::string& name) {
  return name.find("utf-8") != std::string::npos ||
         name.find("utf8") != std::string::npos;
}

GlyphSet glyph_set_of_locale(const TerminalSurroundings& surroundings) {
  // A name that says UTF-8 ("C.UTF-8", "en_US.utf8") is taken at its word:
  // loading the locale to ask it costs time at start-up and memory for as
  // long as the menu runs (bench/README.md), and the static C library of
  // the programs cannot load it at all (it answers ASCII).
  const std::string name = character_set_locale(surroundings);
  if (says_utf8(lower_case(name))) {
    return GlyphSet::kUnicode;
  }
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr)) {
    const std::string_view codeset = nl_langinfo_l(CODESET, locale);
    const bool is_utf8 = codeset == "UTF-8";
    freelocale(locale);
    return is_utf8 ? GlyphSet::kUnicode : GlyphSet::kAscii;
  }
  // The locale the environment names is not installed, and its name does
  // not say UTF-8.
  return GlyphSet::kAscii;
}

// tmux and screen say they are there in their variables.
bool is_in_multiplexer(const TerminalSurroundings& surroundings) {
  for (const char* variable : {"TMUX", "STY"}) {
    const char* value = surroundings.environment(variable);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::open(
    TerminalSurroundings surroundings, std::string& why_not) {
  if (auto problem = not_a_terminal_problem(surroundings.input_fd,
                                            surroundings.output_fd)) {
    why_not = std::move(*problem);
    return nullptr;
  }
  if (SignalGuard::is_in_use()) {
    why_not = "the terminal is already in use by this program";
    return nullptr;
  }
  termios original{};
  if (tcgetattr(surroundings.input_fd, &original) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") +
              std::strerror(errno);
    return nullptr;
  }
  const char* term_variable = surroundings.environment("TERM");
  const std::string term = term_variable != nullptr ? term_variable : "";
  const KeypadFamily family =
      keypad_family(term, is_in_multiplexer(surroundings));
  const GlyphSet glyphs = glyph_set_of_locale(surroundings);
  TerminfoEntry entry = read_terminfo_entry(term);
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(
      std::move(surroundings), original, glyphs,
      entry.has_ansi_repeat ? CharacterRepeat::kAnsiRep
                            : CharacterRepeat::kNone,
      std::move(entry.key_strings), family,
      family.is_application_mode ? kStartModesApplicationKeypad
                                 : kStartModesNormalKeypad));
}

TerminalConsole::TerminalConsole(TerminalSurroundings surroundings,
                                 const termios& original, GlyphSet glyphs,
                                 CharacterRepeat repeat,
                                 std::vector<KeyString> key_strings,
                                 const KeypadFamily& family,
                                 std::string_view start_modes)
    // The handlers go in before raw mode, so that no way out misses them.
    : signals_(surroundings.input_fd, surroundings.output_fd, original,
               kGiveBack),
      input_fd_(surroundings.input_fd),
      output_fd_(surroundings.output_fd),
      clock_(std::move(surroundings.clock)),
      decoder_(std::move(key_strings), family),
      glyphs_(glyphs),
      repeat_(repeat),
      start_modes_(start_modes),
      // Both blank: copied, which is cheaper than a screen of blanks made
      // cell by cell.
      screen_(pc::blank_text_screen()),
      shown_(screen_),
      prefix_(start_modes),
      first_change_(clock_()),
      last_tick_(first_change_),
      last_clock_look_(first_change_) {
  raw_mode_.emplace(input_fd_, original);
  update_size();
}

TerminalConsole::~TerminalConsole() {
  act_on_signals();
  // Below a size notice the shell's prompt goes on a line of its own.
  std::string trailer(kGiveBack);
  if (is_too_small_ ||
      (needs_full_redraw_ && (columns_ < pc::kColumns || rows_ < pc::kRows))) {
    trailer += "\r\n";
  }
  flush(trailer);
  // The modes first: a signal after the old actions are back may end the
  // process at once.
  raw_mode_.reset();
}

void TerminalConsole::put_byte(pc::Byte byte) {
  screen_.put_byte(byte);
  note_bytes_written(1);
}

void TerminalConsole::put_record(std::span<const pc::Byte> bytes) {
  screen_.put_record(bytes);
  note_bytes_written(static_cast<int>(bytes.size()));
}

void TerminalConsole::put_glyph(pc::Byte byte) {
  screen_.put_glyph(byte);
  note_bytes_written(1);
}

void TerminalConsole::ring_bell() {
  // Sent with the next frame, which the wait for the next key sends at once.
  prefix_ += kBell;
  note_change();
}

void TerminalConsole::note_bytes_written(int count) {
  note_change();
  has_written_since_frame_ = true;
  bytes_since_clock_look_ += count;
  if (bytes_since_clock_look_ >= kBytesPerClockLook) {
    bytes_since_clock_look_ = 0;
    last_clock_look_ = clock_();
    checks_since_clock_look_ = 0;
    is_clock_look_acted_on_ = false;
    flush_if_due(last_clock_look_);
  }
}

void TerminalConsole::set_cursor(pc::CursorPosition position) {
  screen_.set_cursor(position);
  note_change();
}

void TerminalConsole::blank_screen() {
  screen_.blank();
  note_change();
}

bool TerminalConsole::has_ended() const {
  return has_ended_ || signals_.ending_signal() != 0;
}

std::optional<pc::KeyByte> TerminalConsole::take_waiting_key() {
  // The usual check while the program draws, some 300 of them for the
  // first screen: no signal, no key, and a recent look at the clock that a
  // check has acted on already. Only the count of checks changes.
  if (!signals_.has_flags() && !has_ended_ && has_written_since_frame_ &&
      checks_since_clock_look_ < kChecksPerClockLook &&
      is_clock_look_acted_on_ && !has_key_bytes()) {
    ++checks_since_clock_look_;
    return std::nullopt;
  }
  return take_waiting_key_after_look();
}

std::optional<pc::KeyByte> TerminalConsole::take_waiting_key_after_look() {
  // act_on_signals notes an ending signal in has_ended_.
  act_on_signals();
  if (has_ended_) {
    return std::nullopt;
  }
  // One look at the clock serves the flush delay, the decoder's time and
  // the input poll: this runs at every keyboard check. While the program
  // draws, a check comes with every word, microseconds apart: the last look
  // (for the bytes written, or by a check) serves the next few checks.
  const bool is_look_recent = has_written_since_frame_ &&
                              checks_since_clock_look_ < kChecksPerClockLook;
  if (is_look_recent) {
    ++checks_since_clock_look_;
  } else {
    last_clock_look_ = clock_();
    checks_since_clock_look_ = 0;
    is_clock_look_acted_on_ = false;
  }
  // A look that a check has acted on already makes nothing due again.
  if (!is_clock_look_acted_on_) {
    is_clock_look_acted_on_ = true;
    const TimePoint now = last_clock_look_;
    flush_if_due(now);
    note_time_passed(now);
    if (!decoder_.has_key_bytes()) {
      if (now - last_input_poll_ >= kInputPollInterval) {
        last_input_poll_ = now;
        // ppoll, as the wait uses: one C library function bound, not two.
        pollfd input{input_fd_, POLLIN, 0};
        const timespec no_wait{};
        if (ppoll(&input, 1, &no_wait, nullptr) > 0) {
          read_input(input.revents);
        }
      }
    }
  }
  if (has_ended_ ||
      (!decoder_.has_key_bytes() && keys_taken_while_hidden_.empty())) {
    return std::nullopt;  // the usual answer while the program draws
  }
  return next_key_byte();
}

std::optional<pc::KeyByte> TerminalConsole::next_key_byte() {
  drop_keys_while_too_small();
  if (!keys_taken_while_hidden_.empty()) {
    const pc::KeyByte byte = keys_taken_while_hidden_.front();
    keys_taken_while_hidden_.pop_front();
    return byte;
  }
  return decoder_.take_key_byte();
}

void TerminalConsole::set_leaving_keys(std::span<const pc::Byte> codes,
                                       std::string_view words) {
  codes_taken_while_hidden_.assign(codes.begin(), codes.end());
  hint_while_hidden_ = words;
}

bool TerminalConsole::has_key_bytes() const {
  return decoder_.has_key_bytes() || !keys_taken_while_hidden_.empty();
}

void TerminalConsole::wait_for_key() { wait_for_key(std::nullopt); }

std::int64_t TerminalConsole::clock_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             clock_().time_since_epoch())
      .count();
}

void TerminalConsole::wait_for_key_until(std::int64_t deadline) {
  wait_for_key(deadline);
}

void TerminalConsole::wait_for_key(std::optional<std::int64_t> deadline) {
  while (true) {
    act_on_signals();
    if (has_ended()) {
      return;
    }
    // The notice says what the keys do where the program now waits; not
    // sooner, so that a key that leaves does not redraw it on the way out.
    if (is_too_small_ && shown_hint_ != hint_while_hidden_) {
      needs_full_redraw_ = true;
      note_change();
    }
    flush();
    drop_keys_while_too_small();
    if (has_key_bytes() || has_ended()) {
      return;
    }
    if (deadline && clock_ms() >= *deadline) {
      return;
    }
    block_for_input(deadline);
    act_on_signals();
    drop_keys_while_too_small();
    if (has_key_bytes()) {
      return;
    }
  }
}

void TerminalConsole::drop_keys_out_of_view() {
  // What the program would do with a key is not on the screen while only the
  // size notice shows: such keys are dropped, as typed-ahead keys are while
  // the screen is written, and the program waits on unchanged. A key that
  // leaves and runs nothing needs no screen: those the program names where
  // it waits are kept for it, whole, as the decoder made them.
  while (const std::optional<DecodedKey> key = decoder_.take_key()) {
    const bool is_refused =
        key->bytes[0].source == pc::KeySource::kRefusedCharacter;
    if (!is_refused &&
        std::find(codes_taken_while_hidden_.begin(),
                  codes_taken_while_hidden_.end(),
                  key->code()) != codes_taken_while_hidden_.end()) {
      keys_taken_while_hidden_.insert(keys_taken_while_hidden_.end(),
                                      key->bytes.begin(),
                                      key->bytes.begin() + key->size);
    }
  }
}

void TerminalConsole::act_on_signal_flags() {
  if (signals_.ending_signal() != 0) {
    has_ended_ = true;
  }
  if (signals_.take_continued()) {
    raw_mode_->reapply();
    prefix_ += start_modes_;
    needs_full_redraw_ = true;
    note_change();
  }
  if (signals_.take_resized()) {
    update_size();
    needs_full_redraw_ = true;
    note_change();
  }
}

void TerminalConsole::note_change() {
  if (!has_changes_) {
    has_changes_ = true;
    first_change_ = clock_();
  }
}

void TerminalConsole::flush_if_due(TimePoint now) {
  if (has_changes_ && now - first_change_ >= kFlushDelay) {
    flush();
  }
}

void TerminalConsole::flush(std::string_view trailer) {
  // The next keyboard check looks at the clock afresh.
  has_written_since_frame_ = false;
  std::string bytes = std::move(prefix_);
  prefix_.clear();
  if (has_changes_ || needs_full_redraw_) {
    if (needs_full_redraw_) {
      is_too_small_ = columns_ < pc::kColumns || rows_ < pc::kRows;
      bytes += is_too_small_
                   ? render_size_notice(columns_, rows_, hint_while_hidden_)
                   : render_full(screen_, glyphs_, repeat_);
      shown_hint_ = hint_while_hidden_;
      needs_full_redraw_ = false;
    } else if (!is_too_small_) {
      bytes += render_changes(shown_, screen_, glyphs_, repeat_,
                              screen_.written_rows());
    }
    if (!is_too_small_) {
      shown_ = screen_;
      screen_.forget_written_rows();
    }
    has_changes_ = false;
  }
  bytes += trailer;
  write_all(bytes);
}

void TerminalConsole::write_all(std::string_view bytes) {
  if (!bytes.empty() && !has_lost_output_ &&
      host::write_all(output_fd_, bytes)) {
    // The terminal is gone: nothing more will show, and no key will come.
    has_lost_output_ = true;
    has_ended_ = true;
  }
}

void TerminalConsole::block_for_input(std::optional<std::int64_t> deadline) {
  pollfd input{input_fd_, POLLIN, 0};
  int ready = 0;
  int error = 0;
  {
    // The waited signals come only during the wait, which lets them through.
    const host::SignalBlock block(signals_.waited_signals());
    if (signals_.has_flags()) {
      return;
    }
    // No time limit unless a key sequence waits for its rest or the caller
    // has a deadline.
    std::optional<std::int64_t> wait_ms;
    if (const auto ms = decoder_.ms_until_settled()) {
      wait_ms = *ms;
    }
    if (deadline) {
      const std::int64_t left =
          std::max<std::int64_t>(*deadline - clock_ms(), 0);
      wait_ms = wait_ms ? std::min(*wait_ms, left) : left;
    }
    timespec limit{};
    const timespec* time_limit = nullptr;
    if (wait_ms) {
      limit.tv_sec = static_cast<time_t>(*wait_ms / 1000);
      limit.tv_nsec = static_cast<long>(*wait_ms % 1000) * 1'000'000;
      time_limit = &limit;
    }
    ready = ppoll(&input, 1, time_limit, &block.before());
    error = errno;
  }
  note_time_passed(clock_());
  if (ready > 0) {
    read_input(input.revents);
  } else if (ready < 0 && error != EINTR) {
    has_ended_ = true;
  }
}

void TerminalConsole::read_input(short events) {
  if ((events & POLLIN) != 0) {
    std::array<pc::Byte, 256> buffer;
    const ssize_t count = read(input_fd_, buffer.data(), buffer.size());
    if (count > 0) {
      decoder_.feed(std::span<const pc::Byte>(buffer.data(),
                                              static_cast<std::size_t>(count)));
      last_tick_ = clock_();
      return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    }
    // End of input, or the terminal hung up (EIO).
    has_ended_ = true;
    return;
  }
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    has_ended_ = true;
  }
}

void TerminalConsole::note_time_passed(TimePoint now) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - last_tick_);
  if (ms.count() > 0) {
    decoder_.elapsed(
        static_cast<int>(std::min<long long>(ms.count(), 1'000'000)));
    last_tick_ += ms;
  }
}

void TerminalConsole::update_size() {
  winsize size{};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  } else {
    // A terminal that does not say its size is taken to fit.
    columns_ = pc::kColumns;
    rows_ = pc::kRows;
  }
}

}  // namespace korva::terminal
