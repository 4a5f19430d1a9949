// WRITE and READ: the records that layouts and lists give on the console,
// the keyboard check between the words of a list, the console line editor,
// and text records read from and written to disk files.
#include "services/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "pc/text_screen.h"
#include "service_rig.h"
#include "services/screen_keyboard.h"
#include "services/units.h"

namespace korva::services {
namespace {

using pc::CursorPosition;

// Shorter text is padded with blanks to 36 characters, six words of six, so the 14 characters of
// "Word Processor" are followed by 22 blanks.
const SixWords kDescription = make_six_words("Word Processor");
const SixWords kCommand = make_six_words("C:\\WP\\WP.EXE");
const Word kLetterC = make_word("C");

// Trailing blanks are kept, so six words give 36 characters and the expected records can be put
// together by length.
std::string text_of(const SixWords& words) {
  std::string text;
  for (const Word& word : words) {
    text += word_text(word);
  }
  return text;
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// One WRITE as a row of a table: a layout and its list, or the free form.
struct Write {
  // The alternative held here picks the WRITE overload; `list` counts only with a Layout.
  std::variant<Layout, FreeForm> form;
  std::vector<WriteItem> list = {};
};

void write(RunState& run, Number unit, const Write& call) {
  // A null result from get_if means that the variant holds the free form, so the std::get below
  // cannot throw.
  if (const auto* layout = std::get_if<Layout>(&call.form)) {
    WRITE(run, unit, *layout, call.list);
  } else {
    WRITE(run, unit, std::get<FreeForm>(call.form));
  }
}

// ---------------------------------------------------------------------------
// Records written to the console.

TEST(Write, BuildsTheRecordFromTheLayoutAndTheList) {
  const Word kP = make_word("P");
  const Word kQ = make_word("Q");
  const Word kR = make_word("R");
  const Word kAbcdef = make_word("abcdef");
  struct Case {
    std::string_view name;
    Number unit;
    Write call;
    std::string output;
  };
  // In the no-line-end case, P and Q fill the first record, which reaches the Z and is sent
  // without CR LF. R starts a second record; with the list used up, its scan stops at the second
  // A1, before the Z, so this record gets its line end.
  const Case kCases[] = {
      {"six words keep their trailing blanks",
       0,
       {Layout{"(6A6)"}, {kDescription}},
       "Word Processor" + blanks(22) + "\r\n"},
      {"first half of an entry row has no line end",
       0,
       {Layout{"(A1,'   ',6A6,' | ',Z)"}, {kLetterC, kDescription}},
       "C   " + text_of(kDescription) + " | "},
      {"the literal behind the last field is written",
       0,
       {Layout{"('Execute ',6A6,' ?    Y or N')"}, {kDescription}},
       "Execute " + text_of(kDescription) + " ?    Y or N\r\n"},
      {"A1 takes the first character of a word",
       0,
       {Layout{"('Change ',A1,'?    Y or N')"}, {kLetterC}},
       "Change C?    Y or N\r\n"},
      {"the pointer byte 10h is kept", 0, {Layout{"('\x10')"}}, "\x10\r\n"},
      {"one blank", 1, {Layout{"(' ')"}}, " \r\n"},
      {"two apostrophes give one", 1, {Layout{"('It''s')"}}, "It's\r\n"},
      {"an empty layout gives an empty record", 1, {Layout{"()"}}, "\r\n"},
      {"after the list, the literals up to the next A field only",
       0,
       {Layout{"('x',A1,'y','z',A1,'w')"}, {kQ}},
       "xQyz\r\n"},
      {"a field of width 2 of a six-letter word",
       0,
       {Layout{"(A2,A3)"}, {kAbcdef}},
       "ab\r\n"},
      {"the closing parenthesis sends a record and the scan starts again",
       0,
       {Layout{"(A1,'x')"}, {kP, kQ}},
       "Px\r\nQx\r\n"},
      {"the no-line-end mark belongs to one record",
       0,
       {Layout{"(A1,A1,Z)"}, {kP, kQ, kR}},
       "PQR\r\n"},
      {"free form: the text as it stands, then the line end",
       1,
       {FreeForm{" QEV  DATA "}},
       " QEV  DATA \r\n"},
      {"free form, empty", 1, {FreeForm{""}}, "\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // A code of -1 stands for a call that came back normally; a call that ends the run gives its
    // exit code, 255 in these tests.
    EXPECT_EQ(exit_code_of([&] { write(rig.run, c.unit, c.call); }), -1);
    EXPECT_EQ(rig.output(), c.output);
  }
}

TEST(Write, TwoHalvesOfAnEntryRowMakeOneRowOf79Characters) {
  Rig rig;
  rig.console.set_cursor({5, 0});
  WRITE(rig.run, 0, Layout{"(A1,'   ',6A6,' | ',Z)"}, {kLetterC, kDescription});
  // 1 + 3 + 36 + 3 characters have been written, and the Z keeps the cursor behind them for the
  // second half.
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{5, 43}));
  WRITE(rig.run, 0, Layout{"(6A6)"}, {kCommand});
  EXPECT_EQ(pc::row_text(rig.console.screen(), 5),
            "C   " + text_of(kDescription) + " | " + text_of(kCommand) + " ");
  // The row holds 43 + 36 = 79 characters. An 80th would already wrap to row 6, and the line end
  // would then go on to row 7.
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{6, 0}));
}

TEST(Write, PointerAtColumnTwoLeavesTheCursorAtTheNextRow) {
  Rig rig;
  // The 10h takes column 2 and moves the cursor to column 3; the CR LF of the record then gives
  // column 0 of row 8.
  rig.console.set_cursor({7, 2});
  WRITE(rig.run, 0, Layout{"('\x10')"});
  EXPECT_EQ(rig.console.screen().cell(7, 2).character, 0x10);
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{8, 0}));
}

// An entry written by hand as "\b\b\b\bXYZW" shows four glyphs and its
// letters; its BS bytes do not wipe what stands before it.
TEST(Write, EveryByteButCrAndLfShowsAsItsGlyph) {
  Rig rig;
  rig.console.set_cursor({5, 0});
  WRITE(rig.run, 0, Layout{"(A1,'   ',6A6,' | ',Z)"},
        {kLetterC, make_six_words("\b\b\b\bXYZW\x1b\x07\x7f")});
  EXPECT_TRUE(pc::row_text(rig.console.screen(), 5)
                  .starts_with("C   \u25D8\u25D8\u25D8\u25D8XYZW"
                               "\u2190\u2022\u2302 "));
  // The eleven characters and their 25 blanks still take 36 columns, so no control byte moved the
  // cursor in its own way.
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{5, 43}));
  // A CR and an LF inside a record still move the cursor.
  rig.console.set_cursor({7, 10});
  // The a goes to column 10 and its CR back to column 0, where the b lands; the LF keeps column 1
  // and goes to row 8. The Z is needed here, as a line end would move the cursor once more.
  WRITE(rig.run, 0, Layout{"(A2,A2,Z)"}, {make_word("a\r"), make_word("b\n")});
  EXPECT_EQ(rig.console.screen().cell(7, 10).character, 'a');
  EXPECT_EQ(rig.console.screen().cell(7, 0).character, 'b');
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{8, 1}));
}

TEST(Write, The250thCharacterOfARecordEndsTheRunBeforeAnythingIsSent) {
  const SixWords kSix = make_six_words(std::string(36, 'w'));
  // Seven buffers give 42 words, one for each field of 41A6,A3. That makes 41 * 6 + 3 = 249
  // characters, as the last word gives only three of its w's.
  const std::vector<WriteItem> kSevenSix(7, kSix);
  const std::string k249(249, 'x');
  const std::string k250(250, 'x');
  struct Case {
    std::string_view name;
    Write call;
    bool is_too_long;
  };
  const Case kCases[] = {
      {"free form, 249", {FreeForm{k249}}, false},
      {"free form, 250", {FreeForm{k250}}, true},
      {"41 A6 and A3 give 249", {Layout{"(41A6,A3)"}, kSevenSix}, false},
      {"literal and fields give 250",
       {Layout{"('x',41A6,A3)"}, kSevenSix},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const int exit_code = exit_code_of([&] { write(rig.run, 1, c.call); });
    if (c.is_too_long) {
      EXPECT_EQ(exit_code, 255);
      // The report is the whole output: no part of the record that is too long has reached the
      // console.
      EXPECT_EQ(rig.output(), report("LINE LENGTH EXCEEDS 250 CHARACTERS"));
    } else {
      EXPECT_EQ(exit_code, -1);
      // The line end is not counted in the limit: 249 characters are followed by CR and LF.
      EXPECT_EQ(rig.output().size(), 249u + 2u);
    }
  }
}

TEST(Write, ALayoutFaultEndsTheRunWhenTheScanReachesIt) {
  const Word kP = make_word("P");
  struct Case {
    std::string_view name;
    Write call;
    int exit_code;
  };
  // A WRITE scans on after its last word, looking for literals. With (A1,A7) the P is served by
  // A1, and the scan then meets the A7 and faults. Words with no A field to take them are a fault
  // too, since starting the layout again would never use them up.
  const Case kCases[] = {
      {"A7 reached by a word", {Layout{"(A7)"}, {kP}}, 255},
      {"A without width reached after the list", {Layout{"('x',A)"}}, 255},
      {"repeat count 256", {Layout{"(256A1)"}, {kP}}, 255},
      {"unknown item", {Layout{"(X)"}}, 255},
      {"A7 behind a field the list never passes",
       {Layout{"(A1,A7)"}, {kP}},
       255},
      {"a fault behind the closing parenthesis is never reached",
       {Layout{"(A1)A7"}, {kP}},
       -1},
      {"words but no A field to serve them", {Layout{"('x')"}, {kP}}, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig("'y' Enter");
    EXPECT_EQ(exit_code_of([&] { write(rig.run, 0, c.call); }), c.exit_code);
    if (c.exit_code == 255) {
      // Only the end is compared, because records completed before the fault may stand in front of
      // the report.
      EXPECT_TRUE(rig.output().ends_with(report("ILLEGAL FORMAT STATEMENT")));
    }
  }
}

TEST(Read, ALayoutFaultEndsTheRunWhenTheScanReachesIt) {
  struct Case {
    std::string_view name;
    std::string_view layout;
    std::size_t words;
    int exit_code;
  };
  // Unlike WRITE, READ stops scanning once its last word is filled, so (A1,A7) passes with one
  // word and faults with two. Literals, which WRITE sends, are a fault in a READ layout.
  const Case kCases[] = {
      {"READ stops before the fault", "(A1,A7)", 1, -1},
      {"READ reaches the fault with a second word", "(A1,A7)", 2, 255},
      {"a literal in a READ layout", "('x',A1)", 1, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig("'y' Enter");
    std::vector<Word> words(c.words);
    // The items are made from the elements of `words`, so that vector has to live until READ has
    // returned.
    const std::vector<ReadItem> list(words.begin(), words.end());
    EXPECT_EQ(exit_code_of([&] { READ(rig.run, 1, Layout{c.layout}, list); }),
              c.exit_code);
    if (c.exit_code == 255) {
      EXPECT_TRUE(rig.output().ends_with(report("ILLEGAL FORMAT STATEMENT")));
    }
  }
}

// ---------------------------------------------------------------------------
// The keyboard check.

// A Ctrl-C that arrives after `looks` looks at the keyboard: it aborts a call
// that makes more checks than that, and misses one that makes no more.
std::string ctrl_c_after(int looks) {
  return "~" + std::to_string(looks) + ":C-c";
}

TEST(KeyboardCheck, ComesBeforeEachWordAndBeforeTheEndOfTheList) {
  const Word kWord = make_word("w");
  struct Case {
    std::string_view name;
    std::function<void(RunState&)> call;
    int checks;
  };
  // The counts are one check for each word and one for the end of the list: a word and a buffer of
  // six give 1 + 6 + 1 = 8. A buffer counts as its six words, and the free form makes two checks.
  // OPEN and CLOSE add none.
  const Case kCases[] = {
      {"layout, empty list",
       [](RunState& run) { WRITE(run, 0, Layout{"('x')"}); }, 1},
      {"free form", [](RunState& run) { WRITE(run, 1, FreeForm{"x"}); }, 2},
      {"a word and a buffer of six",
       [&](RunState& run) {
         WRITE(run, 0, Layout{"(A1,'   ',6A6,' | ',Z)"},
               {kLetterC, kDescription});
       },
       8},
      {"six single words",
       [&](RunState& run) {
         WRITE(run, 0, Layout{"(6A1)"},
               {kWord, kWord, kWord, kWord, kWord, kWord});
       },
       7},
      {"a file unit too",
       [&](RunState& run) {
         OPEN(run, 3, name_text("A"));
         WRITE(run, 3, Layout{"(6A6)"}, {kDescription});
       },
       7},
      {"READ of six words from a file",
       [](RunState& run) {
         SixWords words{};
         OPEN(run, 3, name_text("A"));
         WRITE(run, 3, FreeForm{"line"});
         // Closing puts the line into the file, so that the next OPEN can read it from the start.
         CLOSE(run, 3);
         OPEN(run, 3, name_text("A"));
         READ(run, 3, Layout{"(6A6)"}, {words});
       },
       2 + 7},
      {"READ with an empty list",
       [](RunState& run) {
         OPEN(run, 3, name_text("A"));
         // The file is empty, and reading a record from it would end the run; with no word to
         // fill, only the one check is made.
         READ(run, 3, Layout{"(6A6)"}, {});
       },
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      // Two runs fix the exact number. Here the Ctrl-C arrives just before the last expected
      // check, so a call that makes fewer checks would miss it and return -1.
      Rig rig(ctrl_c_after(c.checks - 1));
      EXPECT_EQ(exit_code_of([&] { c.call(rig.run); }), 255);
      EXPECT_TRUE(rig.output().ends_with(report("CONSOLE ABORT")));
    }
    {
      // Now it arrives after the last expected check, so a call that makes one check too many
      // would abort.
      Rig rig(ctrl_c_after(c.checks));
      EXPECT_EQ(exit_code_of([&] { c.call(rig.run); }), -1);
    }
  }
}

TEST(KeyboardCheck, AbortAtTheLastCheckSendsNothingOfTheRecord) {
  // The first of the two free-form checks passes and the second aborts. The title is missing from
  // the output, so the record is held back until all checks are done.
  Rig rig("~1:C-c");
  EXPECT_EQ(exit_code_of([&] { WRITE(rig.run, 1, FreeForm{"title"}); }), 255);
  EXPECT_EQ(rig.output(), report("CONSOLE ABORT"));
}

// Each check takes one waiting byte: an extended key (00h, scan code) is lost
// when two checks follow it, and its scan code reaches the next key read when
// only one does.
TEST(KeyboardCheck, TakesOneWaitingByteAndThrowsItAway) {
  const Write kOneCheck{Layout{"(' ')"}};
  const Write kTwoChecks{FreeForm{" "}};
  struct Case {
    std::string_view script;
    Write call;
    Byte key_read_after;
  };
  // Keys marked with ~ are already waiting when a check looks; the others come only when a key is
  // asked for. Up gives 00h and 48h: one check takes the 00h and GETKEY gets 48h, two checks take
  // both and GETKEY gets x. In the last case the second Ctrl-S only ends the pause and does not
  // start another.
  const Case kCases[] = {
      {"~Up x", kOneCheck, 0x48},
      {"~Up x", kTwoChecks, 'x'},
      {"~Up ~y x", kTwoChecks, 'y'},
      {"~q x", kOneCheck, 'x'},
      {"~q ~r x", kOneCheck, 'r'},
      // Ctrl-S pauses until the next key, which is taken as well.
      {"~C-s ~y x", kOneCheck, 'x'},
      {"~C-s y x", kOneCheck, 'x'},
      {"~C-s ~C-s x", kOneCheck, 'x'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    Rig rig(c.script);
    Word key = make_word("");
    EXPECT_EQ(exit_code_of([&] {
                write(rig.run, 1, c.call);
                GETKEY(rig.run, key);
              }),
              -1);
    EXPECT_EQ(key[0], c.key_read_after);
  }
}

TEST(KeyboardCheck, CtrlCDuringThePauseAborts) {
  // In the first script the Ctrl-C is already waiting when the pause begins; in the second it
  // comes while the pause waits for a key.
  for (std::string_view script : {"~C-s ~C-c", "~C-s C-c"}) {
    SCOPED_TRACE(script);
    Rig rig(script);
    EXPECT_EQ(exit_code_of([&] { WRITE(rig.run, 1, FreeForm{"x"}); }), 255);
    EXPECT_EQ(rig.output(), report("CONSOLE ABORT"));
  }
}

TEST(KeyboardCheck, PauseWaitsForTheNextKey) {
  Rig rig("~C-s y");
  WRITE(rig.run, 1, FreeForm{"x"});
  EXPECT_EQ(rig.console.waits(), 1);
  // The y that ended the pause is used up with it, so it cannot turn up in a later read.
  EXPECT_EQ(rig.console.unreleased_keys(), 0u);
  EXPECT_EQ(rig.output(), "x\r\n");
}

TEST(KeyboardCheck, AnEndedConsoleAbortsLikeCtrlC) {
  Rig rig;
  Word key{};
  // With no script there is no key to give, so this GETKEY puts the console into its ended state,
  // which the WRITE below needs.
  EXPECT_EQ(exit_code_of([&] { GETKEY(rig.run, key); }), 255);
  ASSERT_TRUE(rig.console.has_ended());
  // What the GETKEY left in the output is cut off, so that only the report of the WRITE is
  // compared.
  const std::size_t before = rig.output().size();
  EXPECT_EQ(exit_code_of([&] { WRITE(rig.run, 1, FreeForm{"x"}); }), 255);
  EXPECT_EQ(rig.output().substr(before), report("CONSOLE ABORT"));
}

// ---------------------------------------------------------------------------
// The console line editor.

TEST(LineEditor, EditsOneTypedLine) {
  struct Case {
    std::string_view script;
    std::string line;  // the first 36 characters, blank-padded
    std::string echo;
  };
  // Backspace echoes BS, blank, BS to wipe the glyph, and echoes nothing on an empty line: three
  // of them after "ab" show only two. Escape echoes "!" and a line end and drops the line. An LF
  // is echoed but not stored. Of the extended keys only the scan codes are kept, 48h, 50h and 3Bh,
  // which read "HP;". Ctrl-C and Ctrl-S are stored as characters here, not acted on as in the
  // keyboard check.
  const Case kCases[] = {
      {"'Word Processor' Enter", "Word Processor", "Word Processor\r\n"},
      {"Enter", "", "\r\n"},
      {"'ab' BSpace 'c' Enter", "ac", "ab\b \bc\r\n"},
      {"'ab' C-BSpace C-BSpace C-BSpace 'd' Enter", "d", "ab\b \b\b \bd\r\n"},
      {"BSpace Enter", "", "\r\n"},
      {"'ab' Escape 'cd' Enter", "cd", "ab!\r\ncd\r\n"},
      {"'a' C-j 'b' Enter", "ab", "a\nb\r\n"},
      {"Up Down F1 Enter", "HP;", "HP;\r\n"},
      // Bit 7 cleared: C8h gives H, 8Dh is Enter.
      {"#200 #141", "H", "H\r\n"},
      {"C-c C-s Tab Enter", "\x03\x13\t", "\x03\x13\t\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    Rig rig(c.script);
    SixWords words{};
    EXPECT_EQ(exit_code_of([&] { READ(rig.run, 1, Layout{"(6A6)"}, {words}); }),
              -1);
    EXPECT_EQ(text_of(words), c.line + blanks(36 - c.line.size()));
    EXPECT_EQ(rig.output(), c.echo);
  }
}

// What a user of a UTF-8 terminal types into a line: the characters code
// page 437 has are stored as their bytes, bit 7 and all, and shown as their
// glyphs; those it lacks are not stored, and the bell rings for each. PC key
// codes with bit 7 (#N) still lose it.
TEST(LineEditor, StoresTypedCharactersAsThemselves) {
  struct Case {
    std::string_view script;
    std::string stored;  // the first bytes of the 36, blank-padded
    std::string shown;   // the row from the line's start, as UTF-8
    int bells;
  };
  // Some byte strings are split in two because b and e are hex digits: written in one piece, the
  // \x escape before them would take them in.
  const Case kCases[] = {
      {"'Caf\u00e9'", "Caf\x82", "Caf\u00e9", 0},
      {"'\u00dcbersicht'",
       "\x9A"
       "bersicht",
       "\u00dcbersicht", 0},
      {"'Stra\u00dfe'",
       "Stra\xE1"
       "e",
       "Stra\u00dfe", 0},
      // 88h, 8Dh, 9Bh and 1Ah less bit 7: Backspace, Enter, Esc, Ctrl-Z.
      {"'Cr\u00eape \u00ec\u00a2 \u00dc'", "Cr\x88pe \x8D\x9B \x9A",
       "Cr\u00eape \u00ec\u00a2 \u00dc", 0},
      {"'\u00a35 \u00bd'",
       "\x9C"
       "5 \xAB",
       "\u00a35 \u00bd", 0},
      // Box glyphs; C8h less bit 7 is "H".
      {"'\u2554\u2550\u2557\u255a\u2502'", "\xC9\xCD\xBB\xC8\xB3",
       "\u2554\u2550\u2557\u255a\u2502", 0},
      {"'5 \u20ac'", "5 ", "5 ", 1},
      {"'\u65e5\u672c' 'x' \U0001F600", "x", "x", 3},
      // A refused character is no key: Backspace after it erases the "b".
      {"'ab\u20ac' BSpace", "a", "a", 1},
      // Backspace erases a typed character like any other.
      {"'\u00e9\u00e8' BSpace", "\x82", "\u00e9", 0},
      // PC key codes, as Alt and the keypad gave them: bit 7 cleared.
      {"#130 #200", "\x02H", "\u263bH", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    Rig rig(std::string(c.script) + " Enter");
    // Starting away from column 0 shows that the echo follows the cursor. The four cells before it
    // are blanks of one byte each, so byte offset 4 below is also column 4.
    rig.console.set_cursor({9, 4});
    SixWords words{};
    EXPECT_EQ(exit_code_of([&] { READ(rig.run, 0, Layout{"(6A6)"}, {words}); }),
              -1);
    EXPECT_EQ(text_of(words), c.stored + blanks(36 - c.stored.size()));
    const std::string row = pc::row_text(rig.console.screen(), 9);
    EXPECT_EQ(row.substr(4, c.shown.size()), c.shown);
    // The blank behind the text proves that a Backspace wiped its glyph and that a refused
    // character left none.
    EXPECT_EQ(row.substr(4 + c.shown.size(), 1), " ");
    EXPECT_EQ(rig.console.bells(), c.bells);
  }
}

TEST(LineEditor, EscapeStartsTheLineAgainOnTheNextRow) {
  Rig rig("'abc' Escape 'x' Enter");
  // The first line shows "abc!" from column 20 on. After Escape the line starts at column 0 of row
  // 23, not at column 20 again, and Enter leads to row 24.
  rig.console.set_cursor({22, 20});
  SixWords words{};
  READ(rig.run, 0, Layout{"(6A6)"}, {words});
  EXPECT_EQ(pc::row_text(rig.console.screen(), 22).substr(20, 4), "abc!");
  EXPECT_EQ(pc::row_text(rig.console.screen(), 23).substr(0, 2), "x ");
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{24, 0}));
}

TEST(LineEditor, CtrlZIsTheEndOfInputAndIsNotEchoed) {
  Rig rig("'ab' C-z");
  SixWords words{};
  // The "ab" typed before the Ctrl-Z does not count as a line: the READ ends the run instead of
  // returning it.
  EXPECT_EQ(exit_code_of([&] { READ(rig.run, 1, Layout{"(6A6)"}, {words}); }),
            255);
  EXPECT_EQ(rig.output(), "ab" + report("INPUT/OUTPUT ERROR"));
}

// The limit for a typed line is one lower than for a record in a file, where 250 characters are
// still accepted.
TEST(LineEditor, AcceptsLinesOf249AndEndsTheRunAtThe250th) {
  const std::string kLong = std::string(249, 'k');
  {
    Rig rig("'" + kLong + "' Enter");
    SixWords words{};
    EXPECT_EQ(exit_code_of([&] { READ(rig.run, 1, Layout{"(6A6)"}, {words}); }),
              -1);
    // The record keeps its full length although the layout hands only 36 characters to the words.
    EXPECT_EQ(rig.run.record_length, 249u);
  }
  {
    Rig rig("'" + kLong + "z' Enter");
    SixWords words{};
    EXPECT_EQ(exit_code_of([&] { READ(rig.run, 1, Layout{"(6A6)"}, {words}); }),
              255);
    // The 250th character is echoed before the run ends, without waiting for Enter.
    EXPECT_EQ(rig.output(),
              kLong + "z" + report("LINE LENGTH EXCEEDS 250 CHARACTERS"));
  }
}

TEST(LineEditor, ALayoutThatRestartsReadsANewLine) {
  Rig rig("'ab' Enter 'cd' Enter");
  Word first{};
  Word second{};
  // One A1 serves one word, so the second word makes the layout start again. That takes a new
  // line, and the b left over from the first is dropped.
  READ(rig.run, 1, Layout{"(A1)"}, {first, second});
  EXPECT_EQ(word_text(first), "a     ");
  EXPECT_EQ(word_text(second), "c     ");
}

// ---------------------------------------------------------------------------
// Records read from files.

struct ReadCase {
  std::string_view name;
  std::string file;
  std::vector<std::string> records;  // what each READ gives, blank-padded
  std::string_view error;            // the error of one READ more, if any
};

TEST(FileRead, TakesRecordsUpToTheEndOfTheFile) {
  const std::string k250 = std::string(250, 'r');
  const std::string kEof = "\x1A";
  // A CR ends a record, while LFs are skipped and not counted. So "abc\ndef\n" is one unfinished
  // record that meets the 1Ah, and in the long file the 300 LFs add nothing: 250 r's fit and the x
  // is the 251st character. In the block case the first record takes 122 bytes, so six b's stand
  // in the first block of 128 and fourteen in the second.
  const ReadCase kCases[] = {
      {"CR LF", "abc\r\ndef\r\n" + kEof, {"abc", "def"}, "INPUT/OUTPUT ERROR"},
      {"lone CR", "abc\rdef\r", {"abc", "def"}, "INPUT/OUTPUT ERROR"},
      {"LF skipped anywhere", "\na\nb\r\n\ncd\r", {"ab", "cd"}, ""},
      {"lone LF has no record end",
       "abc\ndef\n" + kEof,
       {},
       "INPUT/OUTPUT ERROR"},
      {"lone LF, a long file",
       std::string(300, '\n') + k250 + "\n\nx\r",
       {},
       "LINE LENGTH EXCEEDS 250 CHARACTERS"},
      {"the tail behind the 1Ah is never read",
       "abc\r\n" + kEof + "tail\r\n",
       {"abc"},
       "INPUT/OUTPUT ERROR"},
      {"no CR before the 1Ah",
       "abc\r\ndef" + kEof,
       {"abc"},
       "INPUT/OUTPUT ERROR"},
      {"no CR before the end of the data",
       "abc\r\ndef",
       {"abc"},
       "INPUT/OUTPUT ERROR"},
      {"empty file", "", {}, "INPUT/OUTPUT ERROR"},
      {"250 characters",
       k250 + "\r\nnext\r\n",
       {k250.substr(0, 36), "next"},
       ""},
      {"251 characters",
       k250 + "s\r\n",
       {},
       "LINE LENGTH EXCEEDS 250 CHARACTERS"},
      {"records across a block boundary",
       std::string(120, 'a') + "\r\n" + std::string(20, 'b') + "\r\nc\r\n",
       {std::string(36, 'a'), std::string(20, 'b'), "c"},
       ""},
      {"a record of 50: the rest is not used",
       std::string(50, 'f') + "\r\nnext\r\n",
       {std::string(36, 'f'), "next"},
       ""},
  };
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.dir.write_file("A", c.file);
    std::vector<std::string> records;
    const int exit_code = exit_code_of([&] {
      OPEN(rig.run, 3, name_text("A"));
      // An expected error needs one READ more than there are records; without one, the reads stop
      // at the last record, as another could run into the end of the file.
      const std::size_t reads = c.records.size() + (c.error.empty() ? 0 : 1);
      for (std::size_t i = 0; i < reads; ++i) {
        SixWords words{};
        READ(rig.run, 3, Layout{"(6A6)"}, {words});
        // Reached only when the READ came back, so the one that ends the run adds no record.
        records.push_back(text_of(words));
      }
    });
    std::vector<std::string> expected;
    for (const std::string& record : c.records) {
      expected.push_back(record + blanks(36 - record.size()));
    }
    EXPECT_EQ(records, expected);
    if (c.error.empty()) {
      EXPECT_EQ(exit_code, -1);
    } else {
      EXPECT_EQ(exit_code, 255);
      EXPECT_EQ(rig.output(), report(c.error));
    }
  }
}

TEST(FileRead, AnEmptyReadListReadsNoRecord) {
  Rig rig;
  rig.dir.write_file("A", "first\r\nsecond\r\n");
  SixWords words{};
  OPEN(rig.run, 3, name_text("A"));
  READ(rig.run, 3, Layout{"(6A6)"}, {});
  // This gets the first record, which shows that the READ with an empty list did not move on in
  // the file.
  READ(rig.run, 3, Layout{"(6A6)"}, {words});
  EXPECT_EQ(word_text(words[0]), "first ");
}

// ---------------------------------------------------------------------------
// Records written to files: the exact bytes.

TEST(FileWrite, GivesWholeBlocksEndedBy1Ah) {
  const std::string kEof = "\x1A";
  const Write kEntryDescription{Layout{"(6A6)"}, {kDescription}};
  const Write kEntryCommand{Layout{"(6A6)"}, {kCommand}};
  const std::string k126(126, 't');
  const std::string k125(125, 't');
  const std::string kA(98, 'a');
  const std::string kB(98, 'b');
  const std::string kC(98, 'c');
  struct Case {
    std::string_view name;
    std::string before;  // the file before OPEN; "-" for none
    std::vector<Write> calls;
    std::string after;
  };
  // Text is filled up with 1Ah to a multiple of 128: 2 * 38 = 76 bytes get 52, and 3 * 100 = 300
  // get 84. Text that ends exactly on a block gets a further block, so written text is always
  // followed by at least one 1Ah. In the 300-byte file only the first block is replaced, and the
  // other 172 bytes stay.
  const Case kCases[] = {
      {"an entry file",
       "-",
       {kEntryDescription, kEntryCommand},
       text_of(kDescription) + "\r\n" + text_of(kCommand) + "\r\n" +
           std::string(52, '\x1A')},
      {"128 bytes of text get a whole block of 1Ah",
       "-",
       {{FreeForm{k126}}},
       k126 + "\r\n" + std::string(128, '\x1A')},
      {"127 bytes of text get one 1Ah",
       "-",
       {{FreeForm{k125}}},
       k125 + "\r\n" + kEof},
      {"three blocks",
       "-",
       {{FreeForm{kA}}, {FreeForm{kB}}, {FreeForm{kC}}},
       kA + "\r\n" + kB + "\r\n" + kC + "\r\n" + std::string(84, '\x1A')},
      {"no line end",
       "-",
       {{Layout{"('ab',Z)"}}, {Layout{"('cd')"}}},
       "abcd\r\n" + std::string(122, '\x1A')},
      {"an existing 300-byte file keeps its tail",
       std::string(300, 'o'),
       {kEntryDescription, kEntryCommand},
       text_of(kDescription) + "\r\n" + text_of(kCommand) + "\r\n" +
           std::string(52, '\x1A') + std::string(172, 'o')},
      {"opened and closed: a missing file is created empty", "-", {}, ""},
      {"opened and closed: an existing file is untouched",
       "old\r\n",
       {},
       "old\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.before != "-") {
      rig.dir.write_file("A", c.before);
    }
    EXPECT_EQ(exit_code_of([&] {
                // OPEN and CLOSE run even when there are no calls, which is what the last two
                // cases are about: a missing file appears, an existing one keeps its bytes.
                OPEN(rig.run, 3, name_text("A"));
                for (const Write& call : c.calls) {
                  write(rig.run, 3, call);
                }
                CLOSE(rig.run, 3);
              }),
              -1);
    ASSERT_TRUE(rig.dir.exists("A"));
    EXPECT_EQ(rig.dir.read_file("A"), c.after);
  }
}

TEST(FileWrite, AFileThatWasOnlyReadIsNeverWritten) {
  Rig rig;
  const std::string kFile = "desc\r\ncmd\r\n\x1A garbage behind the mark";
  rig.dir.write_file("A", kFile);
  SixWords words{};
  OPEN(rig.run, 3, name_text("A"));
  READ(rig.run, 3, Layout{"(6A6)"}, {words});
  READ(rig.run, 3, Layout{"(6A6)"}, {words});
  CLOSE(rig.run, 3);
  // Counting block writes is stricter than comparing bytes, since writing the same block back
  // would leave the file equal.
  EXPECT_EQ(rig.disk.block_writes(), 0);
  EXPECT_EQ(rig.dir.read_file("A"), kFile);
}

// Reading and writing one unit: the buffer always goes back, whole, to the
// block it stands for; a write behind a whole block read starts the next.
TEST(FileWrite, AWriteAfterAReadLandsWhereTheReadStopped) {
  const std::string kEof = "\x1A";
  struct Case {
    std::string_view name;
    std::string before;
    std::string after;
  };
  // In the first case the CR is byte 128, so the Z opens a second block, filled with 125 times
  // 1Ah. In the second the READ stops right behind the CR, and Z, CR, LF replace the LF, d and e
  // that follow. The f and its line end stay, which makes 10 bytes, and 118 times 1Ah fill the
  // block.
  const Case kCases[] = {
      {"behind a record that ends a block", std::string(127, 'a') + "\r",
       std::string(127, 'a') + "\r" + "Z\r\n" + std::string(125, '\x1A')},
      {"inside a block, over the bytes that followed", "abc\r\ndef\r\n" + kEof,
       "abc\rZ\r\nf\r\n" + std::string(118, '\x1A')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.dir.write_file("A", c.before);
    Word word{};
    EXPECT_EQ(exit_code_of([&] {
                OPEN(rig.run, 3, name_text("A"));
                // One character is asked for, but the whole record up to its CR is taken, so the
                // WRITE starts behind that CR.
                READ(rig.run, 3, Layout{"(A1)"}, {word});
                WRITE(rig.run, 3, Layout{"('Z')"});
                CLOSE(rig.run, 3);
              }),
              -1);
    EXPECT_EQ(rig.dir.read_file("A"), c.after);
  }
}

}  // namespace
}  // namespace korva::services
