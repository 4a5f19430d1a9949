// CLRSCR, CURSOR, GETKEY, GETBYTE, the key reader and the waiting-key test,
// and the integer-value rule for numeric arguments.
#include "services/screen_keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "service_rig.h"

namespace korva::services {
namespace {

using pc::CursorPosition;

// Runs the screen and keyboard services against a scripted console and checks the cursor, the
// screen, the output and the number of waits. A Rig stands for one run, so the tables whose cases
// can end the run or use up a script build a new one per case. Calls expected to end the run go
// through exit_code_of, which gives -1 when the call simply returned. The last tests follow the
// pending key that has_waiting_key leaves for read_key.
TEST(Clrscr, BlanksTheScreenAndLeavesTheCursor) {
  Rig rig;
  rig.console.put_byte('x');
  rig.console.set_cursor({22, 20});
  CLRSCR(rig.run);
  EXPECT_EQ(rig.console.screen(), [] {
    pc::TextScreen blank;
    blank.set_cursor({22, 20});
    return blank;
  }());
}

TEST(Cursor, StoresTheOldPositionThenMoves) {
  Rig rig;
  rig.console.set_cursor({24, 0});
  Number old_row = -5;
  Number old_column = -5;
  CURSOR(rig.run, 0, 0, old_row, old_column);
  EXPECT_EQ(old_row, 24);
  EXPECT_EQ(old_column, 0);
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{0, 0}));
}

TEST(Cursor, TheOldRowIsStoredBeforeTheRowIsRead) {
  Rig rig;
  rig.console.set_cursor({3, 4});
  Number row = 17;
  Number old_column = 0;
  // The variable row is both the new row and the place for the old one: 3 overwrites 17 before the
  // row is read, so the cursor goes to row 3.
  CURSOR(rig.run, row, 10, row, old_column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(old_column, 4);
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{3, 10}));
}

// The integer-value rule, seen through the row of CURSOR (low 8 bits; the
// screen keeps the cursor on itself).
TEST(Cursor, TakesTheIntegerValueOfRowAndColumn) {
  struct Case {
    Number row;
    int moved_to;  // -1: "CONVERT FLOAT TO INTEGER"
  };
  // 2.7 is cut to 2 and 256.9 to 256, whose low 8 bits are 0, but 0.5 is refused rather than cut
  // to 0.
  const Case kCases[] = {
      {0, 0},
      {2.7, 2},
      {1, 1},
      {-0.0, 0},
      {0.5, -1},
      {-1, -1},
      {-0.5, -1},
      {258, 2},  // low 8 bits
      {256.9, 0},
      {99999.9, 24},  // 99999 & FFh = 159, kept on the screen
      {100000, -1},
      {std::numeric_limits<double>::quiet_NaN(), -1},
      {std::numeric_limits<double>::infinity(), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row);
    Rig rig;
    rig.console.set_cursor({9, 9});
    Number old_row = 0;
    Number old_column = 0;
    const int exit_code =
        exit_code_of([&] { CURSOR(rig.run, c.row, 5, old_row, old_column); });
    if (c.moved_to < 0) {
      EXPECT_EQ(exit_code, 255);
      EXPECT_EQ(rig.output(), report("CONVERT FLOAT TO INTEGER"));
    } else {
      EXPECT_EQ(exit_code, -1);
      EXPECT_EQ(rig.console.cursor(), (CursorPosition{c.moved_to, 5}));
    }
  }
}

TEST(Cursor, AColumnThatIsNoIntegerEndsTheRunWithTheCursorInPlace) {
  Rig rig;
  rig.console.set_cursor({9, 9});
  Number old_row = 0;
  Number old_column = 0;
  // The old position is stored before column -3 is refused, so old_row is 9 although the cursor
  // never moves. The report opens with two line ends, which take it from row 9 to row 11; a cursor
  // already moved to row 1 would put it on row 3.
  EXPECT_EQ(exit_code_of([&] { CURSOR(rig.run, 1, -3, old_row, old_column); }),
            255);
  EXPECT_EQ(old_row, 9);
  // The report is written where the cursor stood.
  EXPECT_EQ(pc::row_text(rig.console.screen(), 11).substr(0, 15),
            "Runtime error: ");
}

TEST(Getkey, StoresTheKeyCodeWithBit7ClearedInTheFirstCharacter) {
  struct Case {
    std::string_view script;
    Byte code;
  };
  const Case kCases[] = {
      {"Up", 72},
      {"H", 72},
      {"F7", 65},
      {"A", 65},
      {"F1", 59},
      {";", 59},
      {"Down", 80},
      {"F3", 61},
      {"F5", 63},
      {"#200", 72},
      {"#128", 0},
      {"C-c", 3},
      {"Enter", 13},
      {"y", 121},
      {"M-x", 0x2D},
      // Typed beyond ASCII: the code page 437 byte less bit 7, as ever.
      {"\u00e9", 0x02},
      {"\u255a", 72},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    Rig rig(c.script);
    Word word = make_word("ABCDEF");
    GETKEY(rig.run, word);
    Word expected = make_word("ABCDEF");
    expected[0] = c.code;
    EXPECT_EQ(word, expected);
  }
}

TEST(Getbyte, GivesTheCodeOfOneCharacter) {
  Rig rig;
  const Word kWord = make_word("A");
  struct Case {
    Number k;
    Number code;
  };
  // Past the sixth character a word reads as blanks.
  const Case kCases[] = {{0, 65}, {1, 32}, {5, 32}, {6, 32}, {9999, 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.k);
    Number out = -1;
    GETBYTE(rig.run, out, kWord, c.k);
    EXPECT_EQ(out, c.code);
  }
  Number out = -1;
  EXPECT_EQ(exit_code_of([&] { GETBYTE(rig.run, out, kWord, 0.5); }), 255);
  EXPECT_EQ(rig.output(), report("CONVERT FLOAT TO INTEGER"));
}

TEST(KeyReader, WaitsForAKeyAndSkipsTheZeroOfAnExtendedKey) {
  Rig rig("x F1");
  EXPECT_EQ(read_key(rig.run), 'x');
  // F1 arrives as 0 and then 59; one call takes both bytes, and the pair costs a single wait.
  EXPECT_EQ(read_key(rig.run), 59);
  EXPECT_EQ(rig.console.waits(), 2);
}

TEST(KeyReader, ADeadConsoleEndsTheRunAsCtrlCWouldAfterOneWait) {
  Rig rig;
  EXPECT_EQ(exit_code_of([&] { read_key(rig.run); }), 255);
  EXPECT_EQ(rig.output(), report("CONSOLE ABORT"));
  EXPECT_EQ(rig.console.waits(), 1);
}

TEST(WaitingKeyTest, SavesTheByteAsThePendingKeyWhichTheKeyReaderReturns) {
  Rig rig("~Up");
  EXPECT_TRUE(has_waiting_key(rig.run));
  // A pending byte comes back as it is, so the 0 of Up is not skipped here and 72 needs a second
  // call.
  EXPECT_EQ(read_key(rig.run), 0);  // the pending key, 0 included
  EXPECT_EQ(read_key(rig.run), 72);
  EXPECT_EQ(rig.console.waits(), 0);
}

// A typed character without a glyph is no key outside the line editor: the
// key loop, the questions and the keyboard check never see it.
TEST(KeyReader, PassesOverACharacterThatCodePage437Lacks) {
  Rig rig("\u20ac x ~\u20ac ~\U0001F600 ~y");
  EXPECT_EQ(read_key(rig.run), 'x');
  EXPECT_TRUE(has_waiting_key(rig.run));  // past the two refused, the y
  EXPECT_EQ(read_key(rig.run), 'y');
  EXPECT_FALSE(has_waiting_key(rig.run));
  EXPECT_EQ(rig.console.bells(), 0);
}

TEST(WaitingKeyTest, NeverWaitsAndEmptiesThePendingKeyWhenNothingWaits) {
  Rig rig("~x y");
  EXPECT_TRUE(has_waiting_key(rig.run));
  // A second test overwrites the pending key, so a caller must read the key after each true result
  // or lose it.
  EXPECT_FALSE(has_waiting_key(rig.run));  // y is not typed yet; x is gone
  EXPECT_EQ(rig.console.waits(), 0);
  EXPECT_EQ(read_key(rig.run), 'y');
}

}  // namespace
}  // namespace korva::services
