// Lines of the system's own files and programs as the account checks read
// them (/etc/shells, /etc/login.defs, what sshd -T prints): a value is a
// line or its rest without the blanks around it.
#pragma once

#include <string>
#include <string_view>

namespace korva::operator_tools {

// `text` without the blanks, tabs and CRs at either end.
inline std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace korva::operator_tools
