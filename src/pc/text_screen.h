// The PC's 80 x 25 text screen in plain memory: cells of a code-page-437 byte
// and an attribute, and a cursor. Knows nothing of terminals; both consoles
// share it, so what a test reads is what the terminal shows.
#pragma once

#include <array>
#include <span>
#include <string>

#include "pc/control_bytes.h"
#include "pc/types.h"

namespace korva::pc {

constexpr Byte kBlankAttribute = 0x07;  // light grey on black

struct Cell {
  Byte character = ' ';
  Byte attribute = kBlankAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  using Row = std::array<Cell, kColumns>;

  // Writes one byte at the cursor as the console output of the PC does: CR,
  // LF and BS move the cursor; every other byte is a glyph.
  void put_byte(Byte byte);

  // Stores any byte as a glyph at the cursor, CR, LF and BS included, and
  // moves on as after any glyph; lets a test program show all 256 glyphs.
  void put_glyph(Byte byte);

  // The bytes of a record in order: CR and LF as put_byte writes them,
  // every other byte as put_glyph does.
  void put_record(std::span<const Byte> bytes);

  CursorPosition cursor() const { return cursor_; }
  // Positions outside the screen are clamped onto it.
  void set_cursor(CursorPosition position);

  // Every cell a blank with attribute 07h; the cursor stays where it is.
  void blank();

  const Cell& cell(int row, int column) const { return rows_[row][column]; }
  const Row& row(int row) const { return rows_[row]; }

  friend bool operator==(const TextScreen&, const TextScreen&) = default;

 private:
  void line_feed();
  void scroll_up();

  std::array<Row, kRows> rows_{};
  CursorPosition cursor_{};
};

// A blank screen with the cursor at the top left, made when the program is
// compiled: a copy of it is cheaper than a screen of blanks made cell by
// cell.
const TextScreen& blank_text_screen();

// One row as UTF-8, each byte's code-page-437 glyph (80 glyphs).
std::string row_text(const TextScreen& screen, int row);

// The whole screen as 25 lines of UTF-8, each ended by '\n'.
std::string screen_text(const TextScreen& screen);

}  // namespace korva::pc
