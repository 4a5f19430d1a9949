// The PC's 80 x 25 text screen in plain memory: cells of a code-page-437 byte
// and an attribute, and a cursor. Knows nothing of terminals; both consoles
// share it, so what a test reads is what the terminal shows.
#pragma once

#include <array>
#include <cstdint>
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

  // The rows written since forget_written_rows() (or since the screen was
  // made), bit n for row n: a row outside them holds what it held then.
  std::uint32_t written_rows() const { return written_rows_; }
  void forget_written_rows() { written_rows_ = 0; }
  static constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

  // Two screens are equal when their cells and cursors are; which rows were
  // written on the way does not count.
  friend bool operator==(const TextScreen& a, const TextScreen& b) {
    return a.rows_ == b.rows_ && a.cursor_ == b.cursor_;
  }

 private:
  void line_feed();
  void scroll_up();
  void note_written(int row) { written_rows_ |= 1u << row; }

  std::array<Row, kRows> rows_{};
  CursorPosition cursor_{};
  std::uint32_t written_rows_ = 0;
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
