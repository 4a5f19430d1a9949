// A name as one word that a POSIX shell takes as it stands, so that a hint
// korva prints can be copied into a shell whatever the name holds.
#pragma once

#include <string>

namespace korva::operator_tools {

// `name` unchanged when it holds only characters no shell reads specially,
// else in single quotes.
std::string as_shell_word(const std::string& name);

}  // namespace korva::operator_tools
