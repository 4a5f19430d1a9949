// Units and files by name, OPEN, CLOSE, DELETE, EXIT and close-all, the
// run-time error report, and what a failing disk or an aborted run leaves
// in the files.
#include "services/units.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <string>

#include "service_rig.h"
#include "services/records.h"
#include "services/screen_keyboard.h"

namespace korva::services {
namespace {

using pc::CursorPosition;
using pc::FileName;

// Runs short sequences of OPEN, WRITE, READ, CLOSE, DELETE and EXIT against a scripted console and
// a disk that can fail, then compares the exit code, the console bytes, the unit states and the
// files left in the temporary directory. Steps expected to end a run go through exit_code_of,
// which turns the thrown end into a number so that the checks after it still execute. The expected
// file contents rest on 128-byte blocks: a block is written once it is full, and the partly filled
// last one waits for CLOSE or EXIT, which pads it with 1Ah.
const SixWords kDescription = make_six_words("Word Processor");
// With its blanks, each of these constants makes a (6A6) record of 36 characters plus CR LF, 38
// bytes. Both together are 76 bytes, less than one block, so a test that writes them has nothing
// on the disk until the file is finished.
const SixWords kCommand = make_six_words("C:\\WP\\WP.EXE");

// Builds the expected value field by field. Both fields are filled with blanks first because a
// short name is compared with its padding. The copies check no length, so a caller must keep the
// name within eight characters and the extension within three. Drive 0 stands for a name without a
// drive letter, 2 for B: and 3 for C:.
FileName fcb(Byte drive, std::string_view name, std::string_view extension) {
  FileName file_name;
  file_name.drive = drive;
  file_name.name.fill(' ');
  file_name.extension.fill(' ');
  std::copy(name.begin(), name.end(), file_name.name.begin());
  std::copy(extension.begin(), extension.end(), file_name.extension.begin());
  return file_name;
}

TEST(NameToFileName, FollowsTheNameRules) {
  // The two words lie next to each other in one array, so the text below can run over the bytes of
  // both. The blanks that pad the first word must end the name at A, before the B is reached.
  const std::array<Word, 2> kLetters = {make_word("A"), make_word("B")};
  const auto letter_bytes = std::as_bytes(std::span(kLetters));
  const NameText kLetterWithTheNextBehind(
      reinterpret_cast<const Byte*>(letter_bytes.data()), letter_bytes.size());
  struct Case {
    std::string_view name;
    NameText text;
    FileName expected;
  };
  // The NUL case passes its length, 7, because a string_view made from the bare literal would stop
  // before the NUL. Ten letters without a dot split after the eighth, giving ABCDEFGH and IJ; with
  // thirteen, the L and M past the third extension character are dropped. In the case with the
  // backtick, 60h becomes 40h, the @, while the brace at 7Bh stays as it is.
  const Case kCases[] = {
      {"a letter word", NameText(kLetters[0]), fcb(0, "A", "")},
      {"a letter word with the next word behind it", kLetterWithTheNextBehind,
       fcb(0, "A", "")},
      {"text constant ended by NUL", name_text(std::string_view("0Z.BAT\0", 7)),
       fcb(0, "0Z", "BAT")},
      {"the end of the text reads as NUL", name_text("0Z.BAT"),
       fcb(0, "0Z", "BAT")},
      {"lower case", name_text("entry.txt"), fcb(0, "ENTRY", "TXT")},
      {"ten letters without a dot", name_text("abcdefghij"),
       fcb(0, "ABCDEFGH", "IJ")},
      {"a dot after eight is skipped", name_text("ABCDEFGH.TXT"),
       fcb(0, "ABCDEFGH", "TXT")},
      {"the extension takes three", name_text("ABCDEFGHIJKLM"),
       fcb(0, "ABCDEFGH", "IJK")},
      {"a drive", name_text("B:X"), fcb(2, "X", "")},
      {"a lower-case drive", name_text("c:menu.bat"), fcb(3, "MENU", "BAT")},
      {"CR ends the name", name_text("AB\rCD"), fcb(0, "AB", "")},
      {"blank ends the name", name_text("AB CD"), fcb(0, "AB", "")},
      {"a second dot ends the extension", name_text("a.b.c"), fcb(0, "A", "B")},
      {"only a to z change among the letters", name_text("x/y\\*`{"),
       fcb(0, "X/Y\\*@{", "")},
      {"no name", name_text(".bat"), fcb(0, "", "BAT")},
      {"empty", name_text(""), fcb(0, "", "")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_to_file_name(c.text), c.expected);
  }
}

TEST(Open, FindsTheFileByItsUpperCaseName) {
  struct Case {
    std::string_view host_file;
    std::string_view name;
  };
  const Case kCases[] = {{"ENTRY", "entry"}, {"ABCDEFGH.IJ", "abcdefghij"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.dir.write_file(c.host_file, "found\r\n");
    SixWords words{};
    // The program asks in lower case while the host file has an upper-case name. Reading back the
    // content proves that OPEN reached the existing file, since a name that missed it would have
    // created an empty one and the READ would have ended the run.
    OPEN(rig.run, 3, name_text(c.name));
    READ(rig.run, 3, Layout{"(6A6)"}, {words});
    // The record holds five characters, so the first word comes back filled up with one blank.
    EXPECT_EQ(word_text(words[0]), "found ");
  }
}

TEST(Units, RefuseWhatTheUnitTableDoesNotAllow) {
  struct Case {
    std::string_view name;
    std::function<void(RunState&)> call;
    std::string_view message;  // empty: the run goes on
  };
  // Every case opens the same name, so the outcome depends on the unit number and its state alone,
  // not on the file.
  const auto open_a = [](RunState& run, Number unit) {
    OPEN(run, unit, name_text("A"));
  };
  // The unit number is converted before it is looked up: -1 fails the conversion and never gets as
  // far as the unit check, while 2.7 becomes 2, which the CLOSE of unit 2 confirms by succeeding.
  // Unit 0 counts as already open, and 8 and above are illegal. Where a case makes several calls,
  // the last one must be the one refused, since a refusal ends the run there.
  const Case kCases[] = {
      {"OPEN of an open unit",
       [&](RunState& run) {
         open_a(run, 3);
         open_a(run, 3);
       },
       "UNIT ALREADY OPEN"},
      {"OPEN of unit 0", [&](RunState& run) { open_a(run, 0); },
       "UNIT ALREADY OPEN"},
      {"OPEN of unit 8", [&](RunState& run) { open_a(run, 8); },
       "ILLEGAL I/O UNIT"},
      {"OPEN of unit 99999", [&](RunState& run) { open_a(run, 99999); },
       "ILLEGAL I/O UNIT"},
      {"OPEN of unit -1", [&](RunState& run) { open_a(run, -1); },
       "CONVERT FLOAT TO INTEGER"},
      {"CLOSE of a closed unit", [](RunState& run) { CLOSE(run, 4); },
       "UNIT NOT OPEN"},
      {"CLOSE of unit 1", [](RunState& run) { CLOSE(run, 1); },
       "ILLEGAL I/O UNIT"},
      {"CLOSE of unit 8", [](RunState& run) { CLOSE(run, 8); },
       "ILLEGAL I/O UNIT"},
      {"CLOSE twice",
       [&](RunState& run) {
         open_a(run, 3);
         CLOSE(run, 3);
         CLOSE(run, 3);
       },
       "UNIT NOT OPEN"},
      {"WRITE to a closed unit",
       [](RunState& run) { WRITE(run, 5, FreeForm{"x"}); }, "UNIT NOT OPEN"},
      {"WRITE to unit 8", [](RunState& run) { WRITE(run, 8, FreeForm{"x"}); },
       "ILLEGAL I/O UNIT"},
      {"READ from a closed unit",
       [](RunState& run) {
         Word word{};
         READ(run, 7, Layout{"(A1)"}, {word});
       },
       "UNIT NOT OPEN"},
      {"unit 2.7 is unit 2",
       [&](RunState& run) {
         open_a(run, 2.7);
         CLOSE(run, 2);
       },
       ""},
      {"units 2 to 7 are all there",
       [&](RunState& run) {
         for (int unit = 2; unit <= 7; ++unit) {
           open_a(run, unit);
         }
       },
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // A new Rig for each case keeps units opened by one case from changing the result of the next.
    // The result is -1 when the call simply returns.
    const int exit_code = exit_code_of([&] { c.call(rig.run); });
    if (c.message.empty()) {
      EXPECT_EQ(exit_code, -1);
    } else {
      EXPECT_EQ(exit_code, 255);
      EXPECT_EQ(rig.output(), report(c.message));
    }
  }
}

TEST(Delete, RemovesTheFileAndPassesOverAMissingOne) {
  Rig rig;
  rig.dir.write_file("0Z.BAT", "old");
  DELETE(rig.run, name_text("0z.bat"));
  EXPECT_FALSE(rig.dir.exists("0Z.BAT"));
  // The file is gone by now, so this call meets a missing one. A run-time error here would leave
  // the test as an uncaught exception, and the empty output shows that nothing was reported
  // either.
  DELETE(rig.run, name_text("0Z.BAT"));
  EXPECT_EQ(rig.output(), "");
}

TEST(Exit, FinishesEveryFileAndEndsWithExitCode0) {
  Rig rig;
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("A"));
              OPEN(rig.run, 4, name_text("0Z.BAT"));
              WRITE(rig.run, 3, Layout{"(6A6)"}, {kDescription});
              WRITE(rig.run, 3, Layout{"(6A6)"}, {kCommand});
              WRITE(rig.run, 4, Layout{"('KORVA')"});
              // EXIT returns its end of run instead of throwing it, so the body has to hand it
              // back for exit_code_of to see the 0.
              return EXIT(rig.run);
            }),
            0);
  // Two records of 38 bytes are 76, padded to one full block. Neither file was closed by the
  // program, so the padding shows that EXIT did it.
  EXPECT_EQ(rig.dir.read_file("A").size(), 128u);
  EXPECT_EQ(rig.dir.read_file("0Z.BAT"),
            "KORVA\r\n" + std::string(121, '\x1A'));
  EXPECT_EQ(rig.output(), "");
  EXPECT_EQ(rig.run.unit_states[3], UnitState::kClosed);
}

TEST(Report, HasExactlyTheseBytesAtTheCursor) {
  Rig rig;
  rig.console.set_cursor({10, 5});
  EXPECT_EQ(exit_code_of([&] {
              run_time_error(rig.run, RunTimeError::kInputOutputError);
            }),
            255);
  // The bytes are spelled out here instead of taken from report(), so that this test also pins
  // down the helper the others compare with.
  EXPECT_EQ(rig.output(),
            "\x0D\x0A\x0D\x0A"
            "Runtime error: INPUT/OUTPUT ERROR"
            "\x0D\x0A\x0D\x0A"
            "Pgm was executing line ???? in routine MAIN  "
            "\x0D\x0A\x0D\x0A");
  const pc::TextScreen& screen = rig.console.screen();
  // The report starts with two CR LF pairs, so from row 10 the message lands on row 12 at column
  // 0. Its 33 characters and 47 blanks make the 80 columns; the second line has 45 characters and
  // 35 blanks. Two more pairs after each line put that line on row 14 and the cursor on row 16.
  EXPECT_EQ(pc::row_text(screen, 10), std::string(80, ' '));
  EXPECT_EQ(pc::row_text(screen, 12),
            "Runtime error: INPUT/OUTPUT ERROR" + std::string(47, ' '));
  EXPECT_EQ(
      pc::row_text(screen, 14),
      "Pgm was executing line ???? in routine MAIN  " + std::string(35, ' '));
  EXPECT_EQ(rig.console.cursor(), (CursorPosition{16, 0}));
}

TEST(Report, AMissingEntryFileIsCreatedEmptyAndItsFirstReadEndsTheRun) {
  Rig rig;
  SixWords words{};
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("C"));
              READ(rig.run, 3, Layout{"(6A6)"}, {words});
            }),
            255);
  EXPECT_EQ(rig.output(), report("INPUT/OUTPUT ERROR"));
  EXPECT_TRUE(rig.dir.exists("C"));
  // Nothing was written, so ending the run adds no padded block and the file keeps its length of
  // zero.
  EXPECT_EQ(rig.dir.read_file("C"), "");
  EXPECT_EQ(rig.run.unit_states[3], UnitState::kClosed);
}

// ---------------------------------------------------------------------------
// A run that ends on an error leaves each file complete or as it was.

// The two writes of a changed entry, then CLOSE: 7 keyboard checks each.
void store_entry(RunState& run) {
  OPEN(run, 3, name_text("A"));
  WRITE(run, 3, Layout{"(6A6)"}, {kDescription});
  WRITE(run, 3, Layout{"(6A6)"}, {kCommand});
  CLOSE(run, 3);
}

TEST(EndOnError, CtrlCDuringTheStoreLeavesTheEntryFileAsItWas) {
  const std::string kOld =
      "Old description\r\nOLD.EXE\r\n" + std::string(102, '\x1A');
  struct Case {
    std::string_view name;
    std::string_view script;
    std::string before;  // "-": no file
    std::string after;
  };
  // The new content comes from an undisturbed store in its own Rig, so the last case compares an
  // interrupted run with a complete one.
  const std::string kNew = [] {
    Rig rig;
    store_entry(rig.run);
    return rig.dir.read_file("A");
  }();
  // The number in a script is how many keyboard checks pass before Ctrl-C arrives. With 7 checks
  // in each write, 7 strikes at the start of the second write, 13 at its last check and 14 only
  // after CLOSE has put the block on the disk. Until then the 76 bytes have filled no block, so
  // the old content survives; a new file exists from OPEN on, but empty.
  const Case kCases[] = {
      {"typed ahead, taken at the first check", "~C-c", kOld, kOld},
      {"between the two writes", "~7:C-c", kOld, kOld},
      {"at the last check of the second write", "~13:C-c", kOld, kOld},
      {"a new file stays empty", "~9:C-c", "-", ""},
      {"after the store", "~14:C-c", kOld, kNew},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.script);
    if (c.before != "-") {
      rig.dir.write_file("A", c.before);
    }
    // A WRITE after the store, so that a late Ctrl-C still ends the run.
    const int exit_code = exit_code_of([&] {
      store_entry(rig.run);
      WRITE(rig.run, 1, FreeForm{"x"});
    });
    EXPECT_EQ(exit_code, 255);
    EXPECT_EQ(rig.dir.read_file("A"), c.after);
  }
}

TEST(EndOnError, ExitStillFinishesAFileLeftOpen) {
  Rig rig;
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("A"));
              WRITE(rig.run, 3, Layout{"(6A6)"}, {kDescription});
              return EXIT(rig.run);
            }),
            0);
  std::string expected;
  for (const Word& word : kDescription) {
    expected += word_text(word);
  }
  // One record of 38 bytes leaves 90 to fill in the block. EXIT saves it, unlike an end on an
  // error, which drops it.
  EXPECT_EQ(rig.dir.read_file("A"),
            expected + "\r\n" + std::string(90, '\x1A'));
}

// ---------------------------------------------------------------------------
// A disk that refuses to create or to write.

TEST(DiskIsFull, ACreateRefusedAtOpenLeavesTheUnitClosed) {
  Rig rig;
  rig.disk.refuse_create();
  EXPECT_EQ(exit_code_of([&] { OPEN(rig.run, 4, name_text("0Z.BAT")); }), 255);
  EXPECT_EQ(rig.output(), report("DISK IS FULL"));
  EXPECT_EQ(rig.run.unit_states[4], UnitState::kClosed);
  EXPECT_FALSE(rig.dir.exists("0Z.BAT"));
}

TEST(DiskIsFull, AnExistingFileOpensWithoutACreate) {
  Rig rig;
  rig.disk.refuse_create();
  // The file is put straight into the directory, past the disk that refuses creates. OPEN finds it
  // and needs no create, so the refusal never comes into play.
  rig.dir.write_file("A", "x\r\n");
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("A"));
              CLOSE(rig.run, 3);
            }),
            -1);
}

// Two records in three blocks, 302 bytes, written and closed; the nth block
// write fails. The blocks before it stay; the partly filled block is dropped
// and no 1Ah is added.
TEST(DiskIsFull, AFailedBlockWriteDropsThePartlyFilledBlock) {
  // Each record is 151 bytes with its CR LF. The first WRITE fills one block and leaves 23 bytes;
  // the second brings that to 174, fills another and leaves 46, which wait for CLOSE. That is why
  // the first two failures strike during a WRITE and the third at CLOSE.
  const std::string kRecord = std::string(149, 't');
  const std::string kText = kRecord + "\r\n" + kRecord + "\r\n";
  struct Case {
    int failing_write;
    std::string after;
  };
  const Case kCases[] = {
      {1, ""},                                             // while writing
      {2, kText.substr(0, 128)},                           // while writing
      {3, kText.substr(0, 128) + kText.substr(128, 128)},  // at CLOSE
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failing_write);
    Rig rig;
    rig.disk.fail_block_write(c.failing_write);
    EXPECT_EQ(exit_code_of([&] {
                OPEN(rig.run, 3, name_text("A"));
                WRITE(rig.run, 3, FreeForm{kRecord});
                WRITE(rig.run, 3, FreeForm{kRecord});
                CLOSE(rig.run, 3);
              }),
              255);
    EXPECT_EQ(rig.output(), report("DISK IS FULL"));
    EXPECT_EQ(rig.dir.read_file("A"), c.after);
    // Later writes would succeed again, so a count equal to the failing write proves that no
    // further block was tried after the failure.
    EXPECT_EQ(rig.disk.block_writes(), c.failing_write);
    EXPECT_EQ(rig.run.unit_states[3], UnitState::kClosed);
  }
}

TEST(DiskIsFull, AtExitEveryOpenFileIsLeftWithoutItsLastBlock) {
  Rig rig;
  rig.dir.write_file("0Z.BAT", "old batch\r\n");
  // Both files hold only a partly filled block when EXIT starts, so this failure hits the first
  // attempt to finish one of them.
  rig.disk.fail_block_write(1);
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("A"));
              OPEN(rig.run, 4, name_text("0Z.BAT"));
              WRITE(rig.run, 3, Layout{"(6A6)"}, {kDescription});
              WRITE(rig.run, 4, Layout{"('KORVA')"});
              return EXIT(rig.run);
            }),
            255);
  EXPECT_EQ(rig.output(), report("DISK IS FULL"));
  EXPECT_EQ(rig.dir.read_file("A"), "");
  EXPECT_EQ(rig.dir.read_file("0Z.BAT"), "old batch\r\n");
  // The single attempt shows that EXIT stops at the failure and does not go on to the other file.
  // Its old content therefore stays, though a second write would have worked.
  EXPECT_EQ(rig.disk.block_writes(), 1);
}

TEST(EndOnError, AConsoleThatEndedAbortsAndDropsTheUnsavedBlock) {
  Rig rig;
  Word key{};
  EXPECT_EQ(exit_code_of([&] {
              OPEN(rig.run, 3, name_text("A"));
              WRITE(rig.run, 3, Layout{"(6A6)"}, {kDescription});
              // The script is empty, so waiting for a key finds the console ended and aborts the
              // run. The 38 bytes written before were still waiting for a full block and are lost,
              // leaving the file as OPEN created it.
              GETKEY(rig.run, key);
            }),
            255);
  EXPECT_EQ(rig.output(), report("CONSOLE ABORT"));
  EXPECT_EQ(rig.dir.read_file("A"), "");
}

}  // namespace
}  // namespace korva::services
