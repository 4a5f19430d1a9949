// The programs in an entry's command that open a way to a shell: an editor,
// a pager, a shell, an interpreter, a program with a shell command of its
// own, or the user's own $SHELL or $EDITOR. A table of known names, read off
// the command's words: hints for an administrator, not a proof (what a
// script does is not looked into). Also the programs and scripts a command
// starts, for the check of who may write them. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva::operator_tools {

struct ShellEscape {
  std::string word;  // as the command has it: "vi", "${SHELL:-sh}"
  std::string_view why;
  friend bool operator==(const ShellEscape&, const ShellEscape&) = default;
};

// Every program (or variable) of `command` that leads to a shell, in the
// order they stand.
std::vector<ShellEscape> shell_escapes(std::string_view command);

// A program or script that a command starts, as its word stands (quotes
// and backslashes taken off): the program of each simple command, behind
// its assignments and the words that only start another program, and the
// script that a shell or an interpreter is given to run.
struct StartedProgram {
  std::string word;        // "./report", "/usr/bin/df", "df"
  bool is_script = false;  // the argument of a shell or an interpreter
  friend bool operator==(const StartedProgram&,
                         const StartedProgram&) = default;
};

std::vector<StartedProgram> started_programs(std::string_view command);

// The menu directories that `command` opens with korva ("korva net",
// "../bin/korva --locked /srv/net"), as their words stand; "." for a korva
// given none.
std::vector<std::string> sub_menus(std::string_view command);

}  // namespace korva::operator_tools
