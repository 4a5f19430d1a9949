/*
 * Checks how the arguments of korva are read, without running anything. Each case gives a list of
 * arguments to parse_command_line, and described turns the resulting CommandLine into one line of
 * text, which is compared with the expected one. Since that text names every field it finds set, a
 * case also fails when an option sets something it should not. Faults are compared by their whole
 * message, so the wording is fixed here too. The rules that cross options, such as which of two
 * faults is reported, can be read from the order of the arguments in the cases.
 */
#include "wrapper/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::wrapper {
namespace {

// There is no default branch, so a compiler that warns about unhandled enumerators can point at
// this switch when an Action is added. The views refer to string literals and stay valid after the
// return.
std::string_view action_name(Action action) {
  switch (action) {
    case Action::kRun:
      return "run";
    case Action::kInit:
      return "init";
    case Action::kList:
      return "list";
    case Action::kCheck:
      return "check";
    case Action::kRunEntry:
      return "run-entry";
    case Action::kSetEntry:
      return "set-entry";
    case Action::kRefuseCommand:
      return "refuse-command";
    case Action::kHelp:
      return "help";
    case Action::kVersion:
      return "version";
    case Action::kUsageError:
      return "error";
  }
  // Reached only by a value outside the listed actions; the "?" then stands out in the failing
  // comparison.
  return "?";
}

// The command line in one line of text: the action, then each field that
// is not at its default.
std::string described(const CommandLine& line) {
  std::string text(action_name(line.action));
  // A usage error is described by its message alone. Whatever fields were filled before the fault
  // was found are left out, so the cases do not depend on them.
  if (line.action == Action::kUsageError) {
    return text + ": " + line.problem.message;
  }
  if (!line.directory.empty()) {
    text += " dir=" + line.directory;
  }
  // A letter of 0 means that none was given.
  if (line.letter != 0) {
    text += std::string(" letter=") + line.letter;
  }
  // Both texts are shown for --set even when empty, since an empty description and command are
  // valid there: {"--set", "c", "", ""} gives description='' command=''.
  if (line.action == Action::kSetEntry) {
    text += " description='" + line.description + "' command='" + line.command +
            "'";
  }
  if (!line.user.empty()) {
    text += " user=" + line.user;
  }
  // The flags are written in this fixed order, whatever their order on the command line: {"menu",
  // "--locked"} and {"--locked", "menu"} would both read "run dir=menu locked".
  const std::pair<bool, std::string_view> kFlags[] = {
      {line.is_null_form, "null"}, {line.is_cp437, "cp437"},
      {line.is_locked, "locked"},  {line.pauses, "pause"},
      {line.is_blank, "blank"},
  };
  for (const auto& [is_set, name] : kFlags) {
    if (is_set) {
      text += " ";
      text += name;
    }
  }
  return text;
}

TEST(ParseCommandLine, ReadsEachFormOfTheCommandLine) {
  struct Case {
    // The arguments without the program's name, so an empty list is korva called with nothing,
    // which means "run".
    std::vector<std::string> arguments;
    std::string parsed;
  };
  // A value is taken as it stands, even when it looks like an option: --init followed by --list
  // makes a directory named "--list". There are two exceptions to see here: --blank after --init
  // is still an option, and --run refuses "--locked" as its letter. Arguments are read from left
  // to right, which is why "-h --bogus" is help while "--bogus --help" is an error.
  const Case kCases[] = {
      // Running a menu: options and the DIRECTORY in any order.
      {{}, "run"},
      {{"menu"}, "run dir=menu"},
      {{"--locked", "--pause", "menu"}, "run dir=menu locked pause"},
      {{"menu", "--locked"}, "run dir=menu locked"},
      {{"--locked", "--locked"}, "run locked"},
      {{"--", "-menu"}, "run dir=-menu"},
      {{"--", "--locked"}, "run dir=--locked"},
      {{"-"}, "run dir=-"},
      // Options that say everything: the first one given wins, even over
      // a fault later on the line.
      {{"--help"}, "help"},
      {{"-h", "--bogus"}, "help"},
      {{"menu", "--version"}, "version"},
      {{"-V"}, "version"},
      {{"-c", "ls -l"}, "refuse-command"},
      {{"--init", "a", "-c", "ls"}, "refuse-command"},
      {{"--bogus", "--help"}, "error: unknown option '--bogus'"},
      // --init: its DIRECTORY after it, after "=", or after --blank.
      {{"--init", "new"}, "init dir=new"},
      {{"--init=new"}, "init dir=new"},
      {{"--init=a=b"}, "init dir=a=b"},
      {{"--init", "--blank", "new"}, "init dir=new blank"},
      {{"--blank", "--init", "new"}, "init dir=new blank"},
      {{"--init", "new", "--blank"}, "init dir=new blank"},
      {{"--init", "--list"}, "init dir=--list"},
      {{"--init", "--"}, "init dir=--"},
      {{"--init", "--null=x"}, "error: unknown option '--null=x'"},
      {{"--init="}, "error: --init needs a DIRECTORY"},
      {{"--init", ""}, "error: --init needs a DIRECTORY"},
      {{"--init", "--blank", ""}, "error: --init needs a DIRECTORY"},
      {{"--init", "--blank", "--", "-new"}, "init dir=-new blank"},
      // --list and its forms.
      {{"--list"}, "list"},
      {{"--list", "menu", "--null"}, "list dir=menu null"},
      {{"--null", "--cp437", "--list"}, "list null cp437"},
      {{"--list", "--cp437"}, "error: --cp437 goes with --list --null only"},
      {{"--cp437"}, "error: --cp437 goes with --list --null only"},
      {{"--check", "--null"}, "error: --null goes with --list only"},
      {{"--list=x"}, "error: unknown option '--list=x'"},
      // --check and its user.
      {{"--check", "menu"}, "check dir=menu"},
      {{"--check", "--user", "bob", "menu"}, "check dir=menu user=bob"},
      {{"--user=bob", "--check"}, "check user=bob"},
      {{"--check", "--user", "--locked"}, "check user=--locked"},
      // --run and --set: the letter in either case.
      {{"--run", "a"}, "run-entry letter=A"},
      {{"--run=J", "menu"}, "run-entry dir=menu letter=J"},
      {{"--run", "--locked"}, "error: --run needs a LETTER"},
      {{"--run"}, "error: --run needs a LETTER"},
      {{"--run", "AB"},
       "error: --run needs an entry LETTER from A to J, not 'AB'"},
      {{"--set", "b", "Disk use", "df -h"},
       "set-entry letter=B description='Disk use' command='df -h'"},
      {{"--set", "c", "", "", "menu"},
       "set-entry dir=menu letter=C description='' command=''"},
      {{"--set", "b", "x"},
       "error: --set takes LETTER DESCRIPTION COMMAND and at most a "
       "DIRECTORY"},
      // One mode at a time, each once.
      {{"--list", "--check"},
       "error: --list and --check cannot be given together"},
      {{"--run", "A", "--set", "B"},
       "error: --run and --set cannot be given together"},
      {{"--list", "--list"}, "error: --list given twice"},
      {{"--locked", "--list"},
       "error: --locked is for running a menu, not for --list"},
      {{"--locked", "--pause", "--check"},
       "error: --locked is for running a menu, not for --check"},
      {{"--pause", "--init", "new"},
       "error: --pause is for running a menu, not for --init"},
      {{"--locked", "--null"}, "error: --null goes with --list only"},
      {{"--blank", "--null", "--list"}, "error: --blank goes with --init only"},
      {{"--user", "bob"}, "error: --user goes with --check only"},
      {{"--check", "--user"}, "error: --user needs a NAME"},
      {{"--check", "--user", ""}, "error: --user needs a NAME"},
      {{"--check", "--user=a", "--user=b"}, "error: --user given twice"},
      // Only whole spellings: no abbreviations, no clusters, no values
      // where an option takes none.
      {{"--he"}, "error: unknown option '--he'"},
      {{"-hV"}, "error: unknown option '-hV'"},
      {{"--help=x"}, "error: unknown option '--help=x'"},
      {{"-x", "menu"}, "error: unknown option '-x'"},
      {{"---locked"}, "error: unknown option '---locked'"},
      // Operands.
      {{"a", "b"}, "error: one DIRECTORY at most"},
      {{""}, "error: the DIRECTORY is an empty name"},
      {{"--init", "new", "other"},
       "error: --init takes one DIRECTORY, and nothing else"},
  };
  for (const Case& c : kCases) {
    // Prints the argument list with quotes, which makes an empty argument visible and tells {"a
    // b"} from {"a", "b"}.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(described(parse_command_line(c.arguments)), c.parsed);
  }
}

}  // namespace
}  // namespace korva::wrapper
