// The help text KORVA.HLP, built into the program from its one source file
// in the repository, so that --init needs nothing from the source tree.
#pragma once

#include <string_view>

namespace korva::operator_tools {

std::string_view help_text();

}  // namespace korva::operator_tools
