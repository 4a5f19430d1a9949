// The terminal type probe: which types can show the menu, read from the
// terminfo database, with two types of our own compiled for the test.
#include "terminal/terminal_type.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "terminal/terminal_terminfo.h"

namespace korva::terminal {
namespace {

// Terminfo entries in a directory of the test's own, found before the
// system's while the object lives.
class OwnTerminfo {
 public:
  explicit OwnTerminfo(const std::string& source) {
    const auto file = dir_.path() / "types.src";
    std::ofstream(file) << source;
    const std::string command = "tic -x -o '" + dir_.path().string() + "' '" +
                                file.string() + "' 2>/dev/null";
    is_made_ = std::system(command.c_str()) == 0;
    const char* old = std::getenv("TERMINFO");
    if (old != nullptr) {
      old_ = old;
    }
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  ~OwnTerminfo() {
    if (old_) {
      setenv("TERMINFO", old_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  OwnTerminfo(const OwnTerminfo&) = delete;
  OwnTerminfo& operator=(const OwnTerminfo&) = delete;
  bool is_made() const { return is_made_; }

 private:
  test_support::TempDir dir_;
  std::optional<std::string> old_;
  bool is_made_ = false;
};

TEST(CursorAddressingProblem, RefusesOnlyTypesThatCannotPlaceTheCursor) {
  const OwnTerminfo terminfo(
      "korva-nocup|a glass teletype, am, cols#80, lines#24, bel=^G, cr=\\r, "
      "cud1=\\n, ind=\\n,\n"
      "korva-hardcopy|a printing terminal, hc, cols#80, "
      "cup=\\E[%i%p1%d;%p2%dH, "
      "cr=\\r,\n"
      "korva-generic|a generic type, gn, am, cols#80, bel=^G, cr=\\r, "
      "cud1=\\n, ind=\\n,\n"
      "korva-vt52|a VT52, cols#80, lines#24, clear=\\EH\\EJ, "
      "cup=\\EY%p1%' '%+%c%p2%' '%+%c, cr=\\r,\n"
      "korva-ansi|a small ANSI terminal, cols#80, lines#25, "
      "cup=\\E[%i%p1%d;%p2%dH, cr=\\r,\n"
      "korva-ansi8|an ANSI terminal with 8-bit controls, cols#80, lines#25, "
      "cup=\\233%i%p1%d;%p2%dH, cr=\\r,\n");
  ASSERT_TRUE(terminfo.is_made()) << "tic could not compile the test types";
  struct Case {
    std::string term;
    std::string refusal;  // what the message says; empty: not refused
  };
  const std::string kCannotPlace = "cannot place the cursor";
  const std::string kNotAnsi = "places the cursor with other sequences";
  const Case kCases[] = {
      {"dumb", kCannotPlace},
      {"korva-nocup", kCannotPlace},
      {"korva-hardcopy", kCannotPlace},
      // The database reports a generic type as if it had no entry.
      {"korva-generic", kCannotPlace},
      {"korva-vt52", kNotAnsi},
      {"korva-ansi", ""},
      {"korva-ansi8", ""},
      {"xterm", ""},
      // Unknown to the database, or not set: the ANSI sequences are tried.
      {"no-such-terminal", ""},
      {"../korva-generic", ""},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    const std::optional<std::string> problem =
        cursor_addressing_problem(c.term);
    EXPECT_EQ(problem.has_value(), !c.refusal.empty());
    if (problem) {
      EXPECT_NE(problem->find("'" + c.term + "' (TERM) " + c.refusal),
                std::string::npos)
          << *problem;
    }
  }
}

// A type whose name could drive the terminal (a generic entry, refused,
// under a name of control bytes, as one's own TERMINFO may hold) is named
// in caret notation, C1 controls too.
TEST(CursorAddressingProblem, NamesTheTypeInCaretNotation) {
  const OwnTerminfo terminfo(
      "korva-generic|a generic type, gn, am, cols#80, bel=^G, cr=\\r, "
      "cud1=\\n, ind=\\n,\n");
  ASSERT_TRUE(terminfo.is_made()) << "tic could not compile the test types";
  const char* directory = std::getenv("TERMINFO");
  ASSERT_NE(directory, nullptr);
  std::filesystem::path compiled;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().filename() == "korva-generic") {
      compiled = entry.path();
    }
  }
  ASSERT_FALSE(compiled.empty());
  struct Case {
    std::string term;
    std::string shown;
  };
  const Case kCases[] = {
      {"\x1b]0;owned\x07", "'^[]0;owned^G' (TERM) cannot place the cursor"},
      {"\x9b"
       "2J\xc2\x9b"
       "2J",
       "'M-^[2JM-^[2J' (TERM) cannot place the cursor"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    const std::filesystem::path placed =
        std::filesystem::path(directory) / c.term.substr(0, 1) / c.term;
    std::filesystem::create_directories(placed.parent_path());
    std::filesystem::copy_file(compiled, placed);
    const std::optional<std::string> problem =
        cursor_addressing_problem(c.term);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.shown), std::string::npos) << *problem;
  }
}

// The key strings are read from the entry the check leaves current: a type
// refused on the way must not take its place or leave it dangling.
TEST(CursorAddressingProblem, ARefusedTypeLeavesTheEntryBeforeItCurrent) {
  const OwnTerminfo terminfo(
      "korva-ansi|a small ANSI terminal, cols#80, lines#25, "
      "cup=\\E[%i%p1%d;%p2%dH, kf1=\\EOP, cr=\\r,\n"
      "korva-hardcopy|a printing terminal, hc, cols#80, "
      "cup=\\E[%i%p1%d;%p2%dH, cr=\\r,\n");
  ASSERT_TRUE(terminfo.is_made()) << "tic could not compile the test types";
  EXPECT_FALSE(cursor_addressing_problem("korva-ansi"));
  int error = 0;
  EXPECT_NE(set_up_terminfo_entry("korva-hardcopy", error), 0);
  EXPECT_EQ(terminfo_string("kf1").value_or(""), "\x1bOP");
  EXPECT_FALSE(terminfo_flag("hc"));
  EXPECT_TRUE(cursor_addressing_problem("korva-hardcopy"));
  EXPECT_EQ(terminfo_string("kf1").value_or(""), "\x1bOP");
}

// REP is used only in the form ANSI gives it, the character and then CSI
// with the count less one; another rep string is left alone.
TEST(TerminfoEntry, TakesRepOnlyInItsAnsiForm) {
  const OwnTerminfo terminfo(
      "korva-rep|repeats as ANSI does, cols#80, lines#25, "
      "cup=\\E[%i%p1%d;%p2%dH, rep=%p1%c\\E[%p2%{1}%-%db, cr=\\r,\n"
      "korva-otherrep|repeats otherwise, cols#80, lines#25, "
      "cup=\\E[%i%p1%d;%p2%dH, rep=\\E[%p2%d;%p1%dz, cr=\\r,\n"
      "korva-norep|no rep, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, "
      "cr=\\r,\n");
  ASSERT_TRUE(terminfo.is_made()) << "tic could not compile the test types";
  EXPECT_TRUE(read_terminfo_entry("korva-rep").has_ansi_repeat);
  EXPECT_FALSE(read_terminfo_entry("korva-otherrep").has_ansi_repeat);
  EXPECT_FALSE(read_terminfo_entry("korva-norep").has_ansi_repeat);
}

}  // namespace
}  // namespace korva::terminal
