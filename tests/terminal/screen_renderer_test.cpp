// The screen renderer: two screens in, the bytes between them out; and those
// bytes played on a small model of a terminal.
#include "terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "pc/cp437.h"

namespace korva::terminal {
namespace {

// A screen with `text` written from `at`, the cursor then put at `cursor`.
pc::TextScreen screen_with(std::string_view text,
                           pc::CursorPosition at = {0, 0},
                           pc::CursorPosition cursor = {0, 0}) {
  pc::TextScreen screen;
  screen.set_cursor(at);
  for (char c : text) {
    screen.put_byte(static_cast<pc::Byte>(c));
  }
  // Set last, because writing the text moves the cursor away from where the caller wants it.
  screen.set_cursor(cursor);
  return screen;
}

TEST(ScreenRenderer, SendsOnlyWhatChangedWithTheShortestMoves) {
  struct Case {
    const char* what;
    pc::TextScreen shown;
    pc::TextScreen wanted;
    std::string bytes;
  };
  // The bytes must match exactly, not just look right on screen. In "aXcY\r", columns 1 and 3
  // differ; writing a and c again costs one byte each, less than any escape sequence, and \r then
  // brings the cursor from column 4 to 0. Screen positions count from 0 but the terminal's from 1,
  // so row 20 is sent as "\x1b[21H", with the column left out because it is the first.
  const Case kCases[] = {
      {"nothing changed", screen_with("abc", {3, 0}, {2, 2}),
       screen_with("abc", {3, 0}, {2, 2}), ""},
      {"one cell, then back one column", screen_with(""), screen_with("X"),
       "X\b"},
      {"short gaps are written again", screen_with("abcdef"),
       screen_with("aXcYef"), "aXcY\r"},
      {"a long gap is skipped", screen_with(""),
       screen_with("X", {0, 70}, {0, 71}), "\x1b[70CX"},
      {"cursor only, far down", screen_with("", {0, 0}, {5, 10}),
       screen_with("", {0, 0}, {20, 0}), "\x1b[21H"},
      {"cursor only, one row down", screen_with("", {0, 0}, {3, 4}),
       screen_with("", {0, 0}, {4, 4}), "\n"},
      {"cursor only, near the left edge", screen_with("", {0, 0}, {10, 40}),
       screen_with("", {0, 0}, {10, 2}), "\r  "},
      {"cursor only, up", screen_with("", {0, 0}, {10, 40}),
       screen_with("", {0, 0}, {7, 40}), "\x1b[3A"},
      {"00h and 20h look the same", screen_with(std::string(1, '\0')),
       screen_with(" "), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render_changes(c.shown, c.wanted, GlyphSet::kUnicode), c.bytes);
  }
  // After the last column the terminal waits to wrap: the next move is
  // absolute.
  pc::TextScreen wrapped = screen_with("X", {0, 79}, {0, 0});
  // Y belongs at the start of the next row. The expected bytes go 79 columns right, write X, name
  // row 2 outright, write Y and go home.
  wrapped.set_cursor({1, 0});
  wrapped.put_byte('Y');
  wrapped.set_cursor({0, 0});
  EXPECT_EQ(render_changes(screen_with(""), wrapped, GlyphSet::kUnicode),
            "\x1b[79CX\x1b[2HY\x1b[H");
}

// The rows the caller says were written are the only ones looked at.
TEST(ScreenRenderer, LooksOnlyAtTheRowsWritten) {
  const pc::TextScreen shown = screen_with("");
  const pc::TextScreen wanted = screen_with("X", {3, 0}, {0, 0});
  EXPECT_EQ(render_changes(shown, wanted, GlyphSet::kUnicode,
                           CharacterRepeat::kNone, 1u << 3),
            "\n\n\nX\x1b[H");
  EXPECT_EQ(render_changes(shown, wanted, GlyphSet::kUnicode,
                           CharacterRepeat::kNone, 1u << 2),
            "");
}

TEST(ScreenRenderer, SendsGlyphsAsUnicodeOrAsAsciiStandIns) {
  struct Case {
    pc::Byte byte;
    GlyphSet glyphs;
    std::string bytes;
  };
  const Case kCases[] = {
      {0x10, GlyphSet::kUnicode, "\xe2\x96\xba"},  // the pointer
      {0x10, GlyphSet::kAscii, ">"},
      {0x82, GlyphSet::kUnicode, "\xc3\xa9"},
      {0xC9, GlyphSet::kAscii, "+"},
      {0x7F, GlyphSet::kUnicode, "\xe2\x8c\x82"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::string glyph_row = std::string(1, static_cast<char>(c.byte));
    // The wanted cursor is at column 1, where the glyph leaves the terminal's, so no move follows
    // and the output is the glyph alone.
    EXPECT_EQ(render_changes(screen_with(""),
                             screen_with(glyph_row, {0, 0}, {0, 1}), c.glyphs),
              c.bytes);
  }
  // In ASCII two glyphs may share a stand-in; they look the same then.
  EXPECT_EQ(render_changes(screen_with("\xc4"), screen_with("\xcd"),
                           GlyphSet::kAscii),
            "");
}

TEST(ScreenRenderer, ShowsControlBytesStoredAsGlyphs) {
  pc::TextScreen screen;
  for (pc::Byte byte : {pc::kCarriageReturn, pc::kLineFeed, pc::kBackspace}) {
    screen.put_glyph(byte);
  }
  // Column 3 shows that each of the three bytes took a cell instead of moving the cursor. It is
  // also where the terminal's cursor ends, so the expected output has no move.
  EXPECT_EQ(screen.cursor(), (pc::CursorPosition{0, 3}));
  EXPECT_EQ(render_changes(pc::TextScreen(), screen, GlyphSet::kUnicode),
            "\u266a\u25d9\u25d8");
}

TEST(ScreenRenderer, DrawsAFullFrameOnAClearedTerminal) {
  EXPECT_EQ(render_full(pc::TextScreen(), GlyphSet::kUnicode),
            "\x1b[0m\x1b[H\x1b[2J");
  // After the clear the cursor is at the top left, so a single line feed reaches row 1, column 0.
  // The final cursor {24, 79} is sent as 25;80.
  EXPECT_EQ(render_full(screen_with("Hi", {1, 0}, {24, 79}), GlyphSet::kAscii),
            "\x1b[0m\x1b[H\x1b[2J\nHi\x1b[25;80H");
}

// Where the terminal has REP, a run of one ASCII glyph goes as the glyph
// and CSI n b once that is shorter (six or more); elsewhere, and for a run
// of a glyph beyond ASCII, every cell is sent as before.
TEST(ScreenRenderer, RepeatsARunOfOneGlyphWhereTheTerminalHasRep) {
  struct Case {
    const char* what;
    pc::TextScreen shown;
    pc::TextScreen wanted;
    std::string without_rep;
    std::string with_rep;
  };
  const std::string dashes(77, '-');
  const Case kCases[] = {
      {"a frame line", screen_with(""), screen_with(dashes, {0, 0}, {0, 77}),
       dashes, "-\x1b[76b"},
      {"five are not shorter", screen_with(""),
       screen_with("xxxxx", {0, 0}, {0, 5}), "xxxxx", "xxxxx"},
      {"six are", screen_with(""), screen_with("xxxxxx", {0, 0}, {0, 6}),
       "xxxxxx", "x\x1b[5b"},
      {"blanks over text, not to the row's end", screen_with("0123456789ab"),
       screen_with("0          b", {0, 0}, {0, 12}), "0          b",
       "0 \x1b[9bb"},
      {"only the cells that change", screen_with("--X---"),
       screen_with("------", {0, 0}, {0, 3}), "---", "---"},
      {"a run to the last column, then an absolute move", screen_with(""),
       screen_with(std::string(10, '='), {0, 70}, {1, 0}),
       "\x1b[70C==========\x1b[2H", "\x1b[70C=\x1b[9b\x1b[2H"},
      {"a glyph beyond ASCII", screen_with(""),
       screen_with("\xc4\xc4\xc4\xc4\xc4\xc4\xc4", {0, 0}, {0, 7}),
       "\u2500\u2500\u2500\u2500\u2500\u2500\u2500",
       "\u2500\u2500\u2500\u2500\u2500\u2500\u2500"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render_changes(c.shown, c.wanted, GlyphSet::kUnicode),
              c.without_rep);
    EXPECT_EQ(render_changes(c.shown, c.wanted, GlyphSet::kUnicode,
                             CharacterRepeat::kAnsiRep),
              c.with_rep);
  }
  // The ASCII stand-in of a glyph beyond ASCII is repeated.
  EXPECT_EQ(render_changes(screen_with(""),
                           screen_with(std::string(8, '\xc4'), {0, 0}, {0, 8}),
                           GlyphSet::kAscii, CharacterRepeat::kAnsiRep),
            "-\x1b[7b");
  // The whole frame, as the main screen's lines of dashes need it.
  EXPECT_EQ(render_full(screen_with(dashes, {1, 2}, {24, 0}), GlyphSet::kAscii,
                        CharacterRepeat::kAnsiRep),
            "\x1b[0m\x1b[H\x1b[2J\n  -\x1b[76b\x1b[25H");
}

TEST(ScreenRenderer, SaysWhenTheTerminalIsTooSmallAndThatKeysAreIgnored) {
  EXPECT_EQ(render_size_notice(60, 20),
            "\x1b[0m\x1b[H\x1b[2JKorva needs 80 x 25; this terminal is 60 x "
            "20.\r\nKeys are ignored until it is 80 x 25 or larger.");
  // With the keys that still act, as 80 x 24 shows it whole.
  EXPECT_EQ(render_size_notice(80, 24, "F7 leaves"),
            "\x1b[0m\x1b[H\x1b[2JKorva needs 80 x 25; this terminal is 80 x "
            "24.\r\nKeys are ignored until it is 80 x 25 or larger; F7 "
            "leaves.");
  // Each line cut to fit, never wrapped; a one-row terminal gets the first.
  EXPECT_EQ(render_size_notice(20, 5),
            "\x1b[0m\x1b[H\x1b[2JKorva needs 80 x 25\r\nKeys are ignored un");
  // With one row there is no "\r\n" either, as a line feed on the last row would scroll the text
  // away. The 20-column case above keeps 19 characters of each line, so the last column stays
  // free.
  EXPECT_EQ(
      render_size_notice(100, 1),
      "\x1b[0m\x1b[H\x1b[2JKorva needs 80 x 25; this terminal is 100 x 1.");
}

// Just enough of a terminal to play the renderer's output: cursor moves,
// carriage return, line feed, backspace, SGR, clearing the screen or the
// rest of a line, UTF-8 glyphs, the wait to wrap after the last column, and
// REP (CSI n b) right after a glyph, as xterm and tmux repeat it.
class TerminalModel {
 public:
  explicit TerminalModel(const pc::TextScreen& showing, GlyphSet glyphs)
      : glyphs_(glyphs) {
    for (int row = 0; row < pc::kRows; ++row) {
      for (int column = 0; column < pc::kColumns; ++column) {
        // Cells hold what is seen, not the screen's byte, so two bytes that share a glyph compare
        // equal, as the renderer treats them.
        cells_[row][column] = glyph_of(showing.cell(row, column).character);
      }
    }
    row_ = showing.cursor().row;
    column_ = showing.cursor().column;
  }

  void play(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      at = step(bytes, at);
    }
  }

  // Compares glyphs only; the cursor has to be checked separately through cursor().
  bool shows(const pc::TextScreen& screen) const {
    for (int row = 0; row < pc::kRows; ++row) {
      for (int column = 0; column < pc::kColumns; ++column) {
        if (cells_[row][column] !=
            glyph_of(screen.cell(row, column).character)) {
          return false;
        }
      }
    }
    return true;
  }
  pc::CursorPosition cursor() const { return {row_, column_}; }

 private:
  std::string glyph_of(pc::Byte byte) const {
    return glyphs_ == GlyphSet::kUnicode
               ? pc::cp437_utf8(byte)
               : std::string(1, pc::cp437_ascii_stand_in(byte));
  }

  std::size_t step(std::string_view bytes, std::size_t at) {
    const char c = bytes[at];
    if (c == '\x1b') {
      return control(bytes, at);
    }
    if (c == '\r' || c == '\n' || c == '\b') {
      is_wrap_pending_ = false;
      last_glyph_.clear();
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        row_ = std::min(row_ + 1, pc::kRows - 1);
      } else {
        column_ = std::max(column_ - 1, 0);
      }
      return at + 1;
    }
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(c);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    print(std::string(bytes.substr(at, length)));
    return at + length;
  }

  void print(const std::string& glyph) {
    if (is_wrap_pending_) {
      column_ = 0;
      row_ = std::min(row_ + 1, pc::kRows - 1);  // the model never scrolls
      is_wrap_pending_ = false;
    }
    cells_[row_][column_] = glyph;
    last_glyph_ = glyph;
    if (column_ == pc::kColumns - 1) {
      is_wrap_pending_ = true;
    } else {
      ++column_;
    }
  }

  std::size_t control(std::string_view bytes, std::size_t at) {
    EXPECT_EQ(bytes.at(at + 1), '[');
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
      ++end;
    }
    const std::string parameters(bytes.substr(at + 2, end - at - 2));
    const char final_byte = bytes.at(end);
    const int first = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    is_wrap_pending_ = false;
    switch (final_byte) {
      case 'H': {
        const auto semicolon = parameters.find(';');
        row_ = first - 1;
        column_ = semicolon == std::string::npos
                      ? 0
                      : std::atoi(parameters.c_str() + semicolon + 1) - 1;
        break;
      }
      case 'G':
        column_ = first - 1;
        break;
      case 'A':
        row_ -= first;
        break;
      case 'B':
        row_ += first;
        break;
      case 'C':
        column_ += first;
        break;
      case 'D':
        column_ -= first;
        break;
      case 'J':
        for (auto& row : cells_) {
          row.fill(" ");
        }
        break;
      case 'K':
        EXPECT_TRUE(parameters.empty());  // from the cursor to the line end
        for (int column = column_; column < pc::kColumns; ++column) {
          cells_[row_][column] = std::string(1, ' ');
        }
        break;
      case 'm':
        break;
      case 'b':  // REP: the glyph just written, `first` times more
        EXPECT_FALSE(last_glyph_.empty()) << "REP with nothing to repeat";
        for (int i = 0; i < first; ++i) {
          print(last_glyph_);
        }
        break;
      default:
        ADD_FAILURE() << "unexpected control " << final_byte;
    }
    if (final_byte != 'b') {
      last_glyph_.clear();  // REP repeats only the glyph right before it
    }
    EXPECT_TRUE(row_ >= 0 && row_ < pc::kRows && column_ >= 0 &&
                column_ < pc::kColumns);
    return end + 1;
  }

  GlyphSet glyphs_;
  std::array<std::array<std::string, pc::kColumns>, pc::kRows> cells_;
  std::string last_glyph_;  // what REP would repeat
  int row_ = 0;
  int column_ = 0;
  // True only after a glyph was written in the last column, while column_ still points at it.
  bool is_wrap_pending_ = false;
};

// A screen of random glyphs: sparse, dense, or a screenful; in runs of one
// glyph where `has_runs` says so, as lines and padding make them.
pc::TextScreen random_screen(std::mt19937& random, int density,
                             bool has_runs = false) {
  pc::TextScreen screen;
  for (int row = 0; row < pc::kRows; ++row) {
    int run_left = 0;
    pc::Byte glyph = ' ';
    for (int column = 0; column < pc::kColumns; ++column) {
      if (static_cast<int>(random() % 100) < density) {
        if (!has_runs || run_left == 0) {
          glyph = static_cast<pc::Byte>(32 + random() % 224);
          run_left = has_runs ? static_cast<int>(random() % 16) : 0;
        }
        --run_left;
        screen.set_cursor({row, column});
        screen.put_byte(glyph);
      }
    }
  }
  screen.set_cursor({static_cast<int>(random() % pc::kRows),
                     static_cast<int>(random() % pc::kColumns)});
  return screen;
}

// With REP and without, the terminal shows the same cells.
TEST(ScreenRenderer, ItsBytesMakeTheTerminalShowTheWantedScreen) {
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const GlyphSet glyphs =
        round % 3 == 0 ? GlyphSet::kAscii : GlyphSet::kUnicode;
    const CharacterRepeat repeat =
        round % 2 == 0 ? CharacterRepeat::kNone : CharacterRepeat::kAnsiRep;
    const bool has_runs = round % 4 >= 2;
    const pc::TextScreen shown =
        random_screen(random, round % 4 * 30, has_runs);
    pc::TextScreen wanted = shown;
    const pc::TextScreen changes =
        random_screen(random, round % 5 * 5 + 1, has_runs);
    for (int row = 0; row < pc::kRows; ++row) {
      for (int column = 0; column < pc::kColumns; ++column) {
        if (changes.cell(row, column).character != ' ') {
          wanted.set_cursor({row, column});
          wanted.put_byte(changes.cell(row, column).character);
        }
      }
    }
    wanted.set_cursor(changes.cursor());

    TerminalModel terminal(shown, glyphs);
    terminal.play(render_changes(shown, wanted, glyphs, repeat));
    EXPECT_TRUE(terminal.shows(wanted));
    EXPECT_EQ(terminal.cursor(), wanted.cursor());

    TerminalModel redrawn(random_screen(random, 50), glyphs);
    redrawn.play(render_full(wanted, glyphs, repeat));
    EXPECT_TRUE(redrawn.shows(wanted));
    EXPECT_EQ(redrawn.cursor(), wanted.cursor());
  }
}

}  // namespace
}  // namespace korva::terminal
