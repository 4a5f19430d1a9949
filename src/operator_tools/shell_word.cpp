// Quoting a name for the shell: single quotes, each quote inside written as
// '\'' since nothing can be escaped between single quotes.
#include "operator_tools/shell_word.h"

#include <string_view>

namespace korva::operator_tools {

std::string as_shell_word(const std::string& name) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "/._-+,:=@%";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
    return name;
  }
  std::string word = "'";
  for (const char c : name) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

}  // namespace korva::operator_tools
