// The programs in an entry's command that open a way to a shell: an editor,
// a pager, a shell, an interpreter, or the user's own $SHELL or $EDITOR. A
// table of known names, read off the command's words: a warning for an
// administrator, not a proof (a script the command runs is not looked into).
// Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva::wrapper {

struct ShellEscape {
  std::string word;  // as the command has it: "vi", "${SHELL:-sh}"
  std::string_view why;
  friend bool operator==(const ShellEscape&, const ShellEscape&) = default;
};

// Every program (or variable) of `command` that leads to a shell, in the
// order they stand.
std::vector<ShellEscape> shell_escapes(std::string_view command);

}  // namespace korva::wrapper
