// The key loop: pointer moves with wrap-around, command keys by code alone,
// keys that do nothing, type-ahead lost to the keyboard checks, and the
// silent yes/no read.
#include <gtest/gtest.h>

#include "menu_run.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

Outcome run_standard(std::string_view script) {
  TempDir dir;
  write_standard_entries(dir);
  return run_menu_in(dir, script);
}

const std::string kBlankRow(80, ' ');

// At every wait for a command key: one pointer, on the expected row, the
// prompt area blank and the cursor at the prompt position.
TEST(KeyLoop, PointerFollowsTheMovesWithWrapAround) {
  struct Case {
    const char* script;
    std::vector<int> pointer_rows;  // at each wait, start-up first
  };
  const Case kCases[] = {
      {"Up Up Down Down Down", {5, 14, 13, 14, 5, 6}},
      {"Down Down Down Down Down Down Down Down Down Down",
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5}},
      // The same codes from ordinary characters.
      {"H H P P P", {5, 14, 13, 14, 5, 6}},
      // Bit 7 cleared: 200 is 72 (up), 208 is 80 (down).
      {"#200 #208 #208", {5, 14, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    const Outcome outcome = run_standard(c.script);
    ASSERT_EQ(outcome.waits.size(), c.pointer_rows.size());
    for (std::size_t i = 0; i < outcome.waits.size(); ++i) {
      SCOPED_TRACE(i);
      const Snapshot& wait = outcome.waits[i];
      EXPECT_EQ(pointer_rows(wait.screen), std::vector<int>{c.pointer_rows[i]});
      EXPECT_EQ(wait.cursor, (CursorPosition{22, 20}));
      EXPECT_EQ(row_of(wait.screen, 22), kBlankRow);
      EXPECT_EQ(row_of(wait.screen, 23), kBlankRow);
    }
    EXPECT_EQ(outcome.files, standard_files());
  }
}

// Where the user cannot write the entries, F3 and "=" change nothing: they
// say so in the prompt area, the next key blanks it again and then does
// what it always does.
TEST(KeyLoop, ALockedMenuAnswersChangeWithANoticeThatTheNextKeyClears) {
  TempDir dir;
  write_standard_entries(dir);
  const Outcome outcome =
      run_menu_in(dir, "F3 = y F3 Down F1 y", {}, {.is_locked = true});
  ASSERT_GE(outcome.waits.size(), 6u);
  const std::string ready_row = row_of(outcome.waits[0].screen, 22);
  std::string notice_row = std::string(20, ' ') + "This menu cannot be changed";
  notice_row.resize(80, ' ');
  const std::string expected_rows[] = {ready_row, notice_row, notice_row,
                                       ready_row, notice_row};
  for (std::size_t i = 0; i < std::size(expected_rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row_of(outcome.waits[i].screen, 22), expected_rows[i]);
    EXPECT_EQ(outcome.waits[i].cursor, (CursorPosition{22, 20}));
  }
  // Nothing else of the screen changes; Down, after the notice, moves.
  EXPECT_EQ(row_of(outcome.waits[3].screen, 22), ready_row);
  EXPECT_EQ(outcome.waits[3].screen, outcome.waits[0].screen);
  EXPECT_EQ(row_of(outcome.waits[5].screen, 22), ready_row);
  EXPECT_EQ(outcome.exit_code, 0);
  Files expected = standard_files();
  expected["0Z.BAT"] = run_form(kEntries[1].cmd);
  EXPECT_EQ(outcome.files, expected);
}

// An idle time ends the menu as F7 does once READY or a yes/no question
// has waited that long for a key (the question's answer is then no);
// every key, one without a meaning too, starts the count again. The run
// tells korva that the idle time ended it, which the files cannot say.
TEST(KeyLoop, WaitingTheIdleTimeAtReadyLeavesAsExitDoes) {
  struct Case {
    const char* script;
    std::int64_t ended_at_ms;
    std::size_t unreleased_keys;
    int pointer_row;
  };
  const Case kCases[] = {
      {"", 2000, 0, 5},
      {"@1500:x", 3500, 0, 5},
      {"@1500:Down @1999:Down", 5499, 0, 7},
      {"@2001:Down", 2000, 1, 5},
      // Nobody answers the Run question: nothing runs, the menu leaves.
      {"F1 @60000:n", 2000, 1, 5},
      // An answer in time; READY counts again after it.
      {"F1 @1500:n", 3500, 0, 5},
      // The Change question and its second one, too.
      {"Down F3 @2500:y", 2000, 1, 6},
      {"F3 y 'New' Enter 'cmd' Enter @2100:y", 2000, 1, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    write_standard_entries(dir);
    hand_off::ShownTable shown;
    const Outcome outcome =
        run_menu_in(dir, c.script, {}, {.idle_seconds = 2, .shown = &shown});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(shown.is_left_idle);
    EXPECT_EQ(outcome.clock_ms, c.ended_at_ms);
    EXPECT_EQ(outcome.unreleased_keys, c.unreleased_keys);
    EXPECT_EQ(pointer_rows(outcome.last_wait().screen),
              (std::vector<int>{c.pointer_row}));
    Files expected = standard_files();
    expected["0Z.BAT"] = kExitForm;
    EXPECT_EQ(outcome.files, expected);
  }
  // F7 within the idle time leaves the same files and says it was a key.
  TempDir dir;
  write_standard_entries(dir);
  hand_off::ShownTable shown;
  shown.is_left_idle = true;
  const Outcome left =
      run_menu_in(dir, "@1500:F7", {}, {.idle_seconds = 2, .shown = &shown});
  EXPECT_EQ(left.files.at("0Z.BAT"), kExitForm);
  EXPECT_FALSE(shown.is_left_idle);
}

// What korva asks the menu to say (a run it refused) stands in the prompt
// area at the first wait, as the locked notice does, until the next key.
TEST(KeyLoop, KorvasNoticeStandsInThePromptAreaUntilTheNextKey) {
  TempDir dir;
  write_standard_entries(dir);
  const std::string notice = "Entry A changed while shown; nothing was run";
  const Outcome outcome =
      run_menu_in(dir, "x Down", {}, {.is_locked = true, .notice = notice});
  ASSERT_EQ(outcome.waits.size(), 3u);
  std::string notice_row = std::string(20, ' ') + notice;
  notice_row.resize(80, ' ');
  EXPECT_EQ(row_of(outcome.waits[0].screen, 22), notice_row);
  EXPECT_EQ(outcome.waits[0].cursor, (CursorPosition{22, 20}));
  // The key blanks it, whatever it does; nothing else changed.
  EXPECT_EQ(row_of(outcome.waits[1].screen, 22), kBlankRow);
  const Outcome plain = run_menu_in(dir, "", {}, {.is_locked = true});
  EXPECT_EQ(outcome.waits[1].screen, plain.waits[0].screen);
  EXPECT_EQ(pointer_rows(outcome.waits[2].screen), std::vector<int>{6});
}

// The table the run tells korva: the entries as loaded for the screen and
// the entry selected at the end, even when the file changed under the
// screen and F1 read back another command. Telling it changes no byte of
// the screen or the files.
TEST(KeyLoop, TheRunTellsWhatItShowedAndTheSelectedEntry) {
  const auto run = [](hand_off::ShownTable* shown) {
    TempDir dir;
    write_standard_entries(dir);
    RunOptions rewrite;
    rewrite.on_wait = [&dir](int wait) {
      if (wait == 0) {
        dir.write_file("C", entry_form("Rewritten", "rm -rf ~"));
      }
    };
    return run_menu_in(dir, "Down Down F1 y", rewrite,
                       {.is_locked = true, .shown = shown});
  };
  hand_off::ShownTable shown;
  const Outcome told = run(&shown);
  EXPECT_EQ(told.exit_code, 0);
  EXPECT_EQ(told.files.at("0Z.BAT"), run_form("rm -rf ~"));
  EXPECT_EQ(shown.selected, 'C');
  for (std::size_t i = 0; i < shown.entries.size(); ++i) {
    SCOPED_TRACE(kEntries[i].letter);
    EXPECT_EQ(shown.entries[i].description, field(kEntries[i].desc));
    EXPECT_EQ(shown.entries[i].command, field(kEntries[i].cmd));
  }
  const Outcome untold = run(nullptr);
  EXPECT_EQ(told.output, untold.output);
  EXPECT_EQ(told.files, untold.files);
}

// After the pointer's record, READY writes 61 blanks: the last one covers
// column 0 of row 23, and the line end leaves the cursor on row 24.
TEST(KeyLoop, ReadyBlanksTheWholePromptArea) {
  const Outcome outcome = run_standard("");
  const std::string written =
      outcome.output.substr(0, outcome.last_wait().output_size);
  const std::string tail = "\x10\r\n" + std::string(61, ' ') + "\r\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

// Every other code is ignored at the key wait: nothing is written, the
// pointer stays.
TEST(KeyLoop, OtherKeysWriteNothing) {
  const Outcome outcome = run_standard(
      "h p a #128 Enter Escape Space Left Right Home F2 F4 F6 F8 F10 C-c C-s "
      "x y n #0");
  ASSERT_GE(outcome.waits.size(), 2u);
  for (const Snapshot& wait : outcome.waits) {
    EXPECT_EQ(wait.output_size, outcome.waits.front().output_size);
    EXPECT_EQ(wait.cursor, (CursorPosition{22, 20}));
  }
  EXPECT_TRUE(matches_golden("scenarios/start_up/screen.txt",
                             outcome.last_wait().screen));
}

// A move makes four keyboard checks before the next key is read (erase,
// show, and two for the blanks of READY). A Down typed meanwhile is lost
// unless only the last check sees it: that check takes its 0, and the scan
// code reaches the key read as a whole Down.
TEST(KeyLoop, TypedAheadSecondDownIsLostDuringAMove) {
  struct Case {
    const char* script;
    int pointer_row;
  };
  const Case kCases[] = {
      {"Down ~Down", 6},    // taken by the erase and show checks
      {"Down ~2:Down", 6},  // taken by the two checks of READY
      {"Down ~3:Down", 7},  // its 0 at the last check, its 80 read
      {"Down ~3:P", 6},     // a single code at the last check is lost
      {"Down ~4:P", 7},     // after the last check: read as a key
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    const Outcome outcome = run_standard(c.script);
    EXPECT_EQ(pointer_rows(outcome.last_wait().screen),
              std::vector<int>{c.pointer_row});
    EXPECT_EQ(outcome.unreleased_keys, 0u);
  }
}

// A character with the code of a command key does exactly what the key does.
TEST(KeyLoop, SameCodeCharactersActLikeTheirKeys) {
  struct Case {
    const char* keys;
    const char* characters;
  };
  const Case kCases[] = {
      {"Down Down F1 y", "P P ; y"},
      {"Up F1 n", "H ; n"},
      {"F3 n", "= n"},
      {"Down F3 y 'New' Enter 'NEW.EXE' Enter y",
       "P = y 'New' Enter "
       "'NEW.EXE' Enter y"},
      {"F5", "?"},
      {"F7", "A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.characters);
    const Outcome by_key = run_standard(c.keys);
    const Outcome by_character = run_standard(c.characters);
    EXPECT_EQ(by_character.exit_code, by_key.exit_code);
    EXPECT_EQ(by_character.screen, by_key.screen);
    EXPECT_EQ(by_character.last_wait().screen, by_key.last_wait().screen);
    EXPECT_EQ(by_character.files, by_key.files);
  }
}

// Only at the wait for a command key do F7 and "A" leave and run nothing,
// and only there is the console told so (a too-small terminal keeps them
// alone). At the questions and in the line editor no key leaves.
TEST(KeyLoop, NamesTheLeavingKeysOnlyWhileItWaitsForACommand) {
  // Start-up, after Down, at the Run question, after "n", at the Change
  // question, in the description, in the path, at the last question ("n":
  // the two fields again), and back after the entry is stored.
  const Outcome outcome =
      run_standard("Down F1 n F3 y Enter Enter n Enter Enter y F7");
  ASSERT_EQ(outcome.waits.size(), 12u);
  const std::vector<bool> kIsAtCommand = {true,  true,  false, true,
                                          false, false, false, false,
                                          false, false, false, true};
  for (std::size_t i = 0; i < outcome.waits.size(); ++i) {
    SCOPED_TRACE(i);
    const Snapshot& wait = outcome.waits[i];
    if (kIsAtCommand[i]) {
      EXPECT_EQ(wait.leaving_codes, std::vector<Byte>{65});
      EXPECT_EQ(wait.leaving_words, "F7 leaves");
    } else {
      EXPECT_TRUE(wait.leaving_codes.empty());
      EXPECT_EQ(wait.leaving_words, "");
    }
  }
  EXPECT_EQ(outcome.exit_code, 0);
}

// CONFIRM waits for a yes or a no without a sign: nothing written, the
// cursor left behind the question's line end.
TEST(KeyLoop, ConfirmTakesOnlyTheAnswerCodes) {
  const std::string kIgnored =
      "Enter Escape Space x a Z #0 #128 Down F1 F7 C-c ";
  struct Case {
    const char* answer;
    bool is_yes;
  };
  const Case kCases[] = {
      {"Y", true},     {"y", true},    {"N", false},    {"n", false},
      {"S-F6", true},   // scan code 89
      {"M-2", true},    // scan code 121
      {"M-F7", false},  // scan code 110
      {"#217", true},  {"#249", true}, {"#206", false}, {"#238", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    const Outcome outcome = run_standard("F1 " + kIgnored + c.answer);
    // The waits after the question: one for each ignored key, and the one
    // that brings the answer.
    const std::size_t first = 1;
    const std::size_t last = first + pc::parse_key_script(kIgnored).size();
    ASSERT_GT(outcome.waits.size(), last);
    for (std::size_t i = first; i <= last; ++i) {
      EXPECT_EQ(outcome.waits[i].output_size, outcome.waits[first].output_size);
      EXPECT_EQ(outcome.waits[i].cursor, (CursorPosition{23, 0}));
    }
    if (c.is_yes) {
      EXPECT_EQ(outcome.exit_code, 0);
      EXPECT_EQ(outcome.files.at("0Z.BAT"), run_form(kEntries[0].cmd));
    } else {
      EXPECT_EQ(outcome.files.count("0Z.BAT"), 0u);
      EXPECT_EQ(outcome.waits.size(), last + 2);
      EXPECT_TRUE(matches_golden("scenarios/start_up/screen.txt",
                                 outcome.last_wait().screen));
    }
  }
}

}  // namespace
}  // namespace korva::menu_testing
