// A small program on the terminal layer for the terminal console's
// end-to-end tests: draws a known screen (all 256 glyphs, rows 2-9, 32 to a
// row), then shows and logs each PC key it receives, one key per line.
//
//   terminal_probe [--log FILE] [--pid FILE] [--quit-key HEX] [--busy]
//
// --busy keeps writing a counter while it looks for keys without waiting.
// Ends with 0 after the quit key, 255 when the console ended, 2 on misuse.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_console.h"

namespace {

using korva::pc::Byte;
using korva::pc::CursorPosition;
using korva::terminal::TerminalConsole;

constexpr int kGlyphRow = 2;
constexpr int kGlyphsPerRow = 32;
constexpr int kLastKeyRow = 11;
constexpr int kCountRow = 12;
constexpr int kBusyRow = 14;
// Updates end by moving the cursor here, so its place on the screen does not depend on the length
// of the last text.
constexpr CursorPosition kParkedCursor = {20, 0};

struct Options {
  std::string log_path;
  std::string pid_path;
  // Left empty, no key ends the probe; a plain Byte could not express that, as its values are all
  // possible keys.
  std::optional<Byte> quit_key;
  bool is_busy = false;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    const std::string_view option = argv[at];
    // An option that needs a value but comes last fails its branch and falls through to the misuse
    // result, so argv is not read past its end.
    const bool has_value = at + 1 < argc;
    if (option == "--log" && has_value) {
      options.log_path = argv[++at];
    } else if (option == "--pid" && has_value) {
      options.pid_path = argv[++at];
    } else if (option == "--quit-key" && has_value) {
      // Read as hexadecimal: "1B" gives 27, the Esc key's byte.
      options.quit_key = static_cast<Byte>(std::stoi(argv[++at], nullptr, 16));
    } else if (option == "--busy") {
      options.is_busy = true;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Leaves the cursor after the text; callers park it again once their updates are done.
void write_at(TerminalConsole& console, int row, int column,
              std::string_view text) {
  console.set_cursor({row, column});
  for (char c : text) {
    console.put_byte(static_cast<Byte>(c));
  }
}

void draw_known_screen(TerminalConsole& console) {
  console.blank_screen();
  write_at(console, 0, 0, "Korva terminal probe");
  for (int byte = 0; byte < 256; ++byte) {
    // Byte b lands in row 2 + b / 32, column b % 32: C4h is 196, so row 8, column 4. Setting the
    // cursor for each glyph keeps the grid independent of where the previous one left it.
    console.set_cursor(
        {kGlyphRow + byte / kGlyphsPerRow, byte % kGlyphsPerRow});
    console.put_glyph(static_cast<Byte>(byte));
  }
  write_at(console, kCountRow, 0, "keys: 0");
  console.set_cursor(kParkedCursor);
}

std::string hex_of(const std::vector<Byte>& key) {
  std::string text;
  for (Byte byte : key) {
    // Two digits and the closing NUL fit with one to spare. The key 00h 3Bh becomes "00 3B".
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += text.empty() ? "" : " ";
    text += digits;
  }
  return text;
}

// Keeps a reference to the console, which therefore has to outlive the log.
class KeyLog {
 public:
  KeyLog(TerminalConsole& console, const std::string& path)
      : console_(console) {
    if (!path.empty()) {
      // Appending keeps the lines of an earlier run that used the same path.
      file_.open(path, std::ios::app);
    }
  }

  void record(const std::vector<Byte>& key) {
    ++count_;
    const std::string hex = hex_of(key);
    // The trailing blanks wipe a longer key shown before: "00 48" followed by "61" leaves three
    // old characters to cover.
    write_at(console_, kLastKeyRow, 0, "last key: " + hex + "      ");
    write_at(console_, kCountRow, 0, "keys: " + std::to_string(count_));
    console_.set_cursor(kParkedCursor);
    if (file_.is_open()) {
      // Flushed for each key, so that a test following the file sees the key at once and a probe
      // ended by a signal loses no line.
      file_ << hex << '\n' << std::flush;
    }
  }

 private:
  TerminalConsole& console_;
  std::ofstream file_;
  int count_ = 0;
};

// One whole key if one waits: 00h and its scan code, or one byte; no byte
// for a typed character that code page 437 lacks.
std::optional<std::vector<Byte>> take_key(TerminalConsole& console) {
  const auto first = console.take_waiting_key();
  if (!first) {
    return std::nullopt;
  }
  if (first->source == korva::pc::KeySource::kRefusedCharacter) {
    return std::vector<Byte>{};
  }
  if (first->code != 0x00 || first->source != korva::pc::KeySource::kKeyboard) {
    return std::vector<Byte>{first->code};
  }
  auto scan_code = console.take_waiting_key();
  while (!scan_code && !console.has_ended()) {
    console.wait_for_key();
    scan_code = console.take_waiting_key();
  }
  return std::vector<Byte>{0x00, scan_code ? scan_code->code : Byte{0}};
}

int run(TerminalConsole& console, const Options& options) {
  KeyLog log(console, options.log_path);
  draw_known_screen(console);
  long busy_count = 0;
  while (!console.has_ended()) {
    if (options.is_busy) {
      write_at(console, kBusyRow, 0, "busy: " + std::to_string(++busy_count));
      console.set_cursor(kParkedCursor);
    } else {
      console.wait_for_key();
    }
    // Drains the waiting keys before the next wait or counter update. In busy mode this is the
    // place where input is looked for, and an empty result simply leads to another count.
    while (auto key = take_key(console)) {
      log.record(*key);
      // The key is logged before this test, so the quit key is in the file too. Whole keys are
      // compared: with quit key 48, the Up key's 00h 48h does not match.
      if (options.quit_key && *key == std::vector<Byte>{*options.quit_key}) {
        return 0;
      }
    }
  }
  return 255;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: terminal_probe [--log FILE] [--pid FILE] "
                 "[--quit-key HEX] [--busy]\n";
    return 2;
  }
  std::string why_not;
  auto console =
      TerminalConsole::open({.input_fd = STDIN_FILENO,
                             .output_fd = STDOUT_FILENO,
                             .environment = std::getenv,
                             .clock = std::chrono::steady_clock::now},
                            why_not);
  if (!console) {
    std::cerr << "terminal_probe: " << why_not << '\n';
    return 255;
  }
  // Written after the console has opened, so the file's appearance tells a test that the terminal
  // has been taken over, though the known screen may not be drawn yet.
  if (!options->pid_path.empty()) {
    std::ofstream(options->pid_path) << getpid() << '\n';
  }
  return run(*console, *options);
}
