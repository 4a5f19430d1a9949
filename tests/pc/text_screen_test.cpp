// The text screen: put-byte cases, blanking and the text rendering.
#include "pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::pc {
namespace {

// One case of the table: the bytes go to the screen one after another from `start`, and only the
// cursor behind the last of them is compared with `end`.
struct PutCase {
  const char* what;
  CursorPosition start;
  std::vector<Byte> bytes;
  CursorPosition end;
  bool scrolled;
};

TEST(TextScreen, PutByteMovesTheCursorAsPcConsoleOutputDoes) {
  const PutCase kCases[] = {
      {"a glyph moves one column on", {3, 10}, {'x'}, {3, 11}, false},
      {"column 79 wraps to column 0 of the next row",
       {3, 79},
       {'x'},
       {4, 0},
       false},
      {"column 79 of row 24 wraps and scrolls", {24, 79}, {'x'}, {24, 0}, true},
      {"CR goes to column 0", {7, 42}, {0x0D}, {7, 0}, false},
      {"LF goes one row down, same column", {7, 42}, {0x0A}, {8, 42}, false},
      {"LF on row 24 scrolls", {24, 5}, {0x0A}, {24, 5}, true},
      {"BS moves left", {2, 5}, {0x08}, {2, 4}, false},
      {"BS at column 0 stays", {2, 0}, {0x08}, {2, 0}, false},
      {"CR LF goes to the next line", {5, 30}, {0x0D, 0x0A}, {6, 0}, false},
      {"NUL, BEL, TAB and ESC are glyphs",
       {1, 0},
       {0x00, 0x07, 0x09, 0x1B},
       {1, 4},
       false},
  };
  for (const PutCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TextScreen screen;
    screen.set_cursor({0, 0});
    screen.put_byte('T');  // a mark on row 0 that a scroll removes
    // Set after the mark, because putting the T has moved the cursor on. No case starts on row 0,
    // so only a scroll can take the mark away.
    screen.set_cursor(c.start);
    for (Byte byte : c.bytes) {
      screen.put_byte(byte);
    }
    EXPECT_EQ(screen.cursor(), c.end);
    // Comparing two truth values catches a missing scroll as well as an unwanted one.
    EXPECT_EQ(screen.cell(0, 0).character == 'T', !c.scrolled);
  }
}

TEST(TextScreen, EveryByteOtherThanCrLfBsIsStoredAsItIs) {
  TextScreen screen;
  // The counter is an int because an eight-bit one would go from 255 back to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x08 || byte == 0x0A || byte == 0x0D) {
      continue;
    }
    screen.set_cursor({1, 1});
    screen.put_byte(static_cast<Byte>(byte));
    EXPECT_EQ(screen.cell(1, 1).character, byte);
  }
}

TEST(TextScreen, ScrollingBringsABlankBottomRowAndKeepsTheRest) {
  TextScreen screen;
  screen.set_cursor({1, 0});
  screen.put_byte('a');
  screen.set_cursor({24, 0});
  screen.put_byte('z');
  // The LF on the last row scrolls by one: the a goes from row 1 to row 0, the z from row 24 to
  // row 23.
  screen.put_byte(0x0A);
  EXPECT_EQ(screen.cell(0, 0).character, 'a');
  EXPECT_EQ(screen.cell(23, 0).character, 'z');
  EXPECT_EQ(screen.cell(24, 0), Cell{});
}

TEST(TextScreen, BlankClearsEveryCellAndKeepsTheCursor) {
  TextScreen screen;
  screen.set_cursor({22, 20});
  screen.put_byte('q');
  screen.blank();
  EXPECT_EQ(screen.cursor(), (CursorPosition{22, 21}));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      ASSERT_EQ(screen.cell(row, column), (Cell{' ', 0x07}));
    }
  }
}

TEST(TextScreen, SetCursorClampsOntoTheScreen) {
  TextScreen screen;
  // Row and column are clamped separately: 200 to the last row, -3 to column 0.
  screen.set_cursor({200, -3});
  EXPECT_EQ(screen.cursor(), (CursorPosition{24, 0}));
}

TEST(TextScreen, RendersGlyphsAsUtf8) {
  TextScreen screen;
  for (Byte byte : {Byte{0x10}, Byte{' '}, Byte{'A'}, Byte{0xC4}, Byte{0x00}}) {
    screen.put_byte(byte);
  }
  const std::string row = row_text(screen, 0);
  // Nine bytes for five cells: 10h and C4h take three bytes each in UTF-8, the blank and the A one
  // each, and 00h shows as a blank.
  EXPECT_EQ(row.substr(0, 9), "\u25BA A\u2500 ");
  // Each of the other 24 rows is 80 blanks and one byte more; the last 1 is that extra byte for
  // row 0.
  EXPECT_EQ(screen_text(screen).size(), row.size() + 24 * 81 + 1);
}

}  // namespace
}  // namespace korva::pc

namespace korva::pc {
namespace {

// The rows written since they were last forgotten, which the renderer alone
// looks at: every way of writing a cell names its row, and a scroll or a
// blanking names them all.
TEST(TextScreen, KnowsTheRowsWrittenSinceTheyWereForgotten) {
  TextScreen screen;
  EXPECT_EQ(screen.written_rows(), 0u);
  // From column 78, a and b fill row 3 and c falls on row 4. The LF moves on to row 5, which stays
  // unmarked because moving the cursor writes no cell.
  screen.set_cursor({3, 78});
  const Byte record[] = {'a', 'b', 'c', kCarriageReturn, kLineFeed};
  screen.put_record(record);  // wraps from row 3 into row 4
  EXPECT_EQ(screen.written_rows(), (1u << 3) | (1u << 4));
  screen.forget_written_rows();
  screen.set_cursor({7, 0});
  screen.put_glyph('x');
  screen.put_byte(kBackspace);
  EXPECT_EQ(screen.written_rows(), 1u << 7);
  screen.forget_written_rows();
  screen.set_cursor({kRows - 1, 0});
  screen.put_byte(kLineFeed);  // scrolls
  EXPECT_EQ(screen.written_rows(), TextScreen::kAllRows);
  screen.forget_written_rows();
  screen.blank();
  EXPECT_EQ(screen.written_rows(), TextScreen::kAllRows);
  // Which rows were written is no part of what a screen shows.
  TextScreen other;
  // With the cursors made equal, the two screens differ only in their marks: all rows for one,
  // none for the other.
  other.set_cursor(screen.cursor());
  EXPECT_EQ(screen, other);
}

}  // namespace
}  // namespace korva::pc
