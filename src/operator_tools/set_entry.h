// korva --set: one entry written from the command line in the form the
// menu's Change stores, its texts taken from UTF-8 into code page 437.
#pragma once

#include <filesystem>
#include <string_view>

#include "operator_tools/output.h"

namespace korva::operator_tools {

// Writes entry `letter` ('A' to 'J') of the menu in `directory`. 0; 1 with
// the reason on `errors`, and no file changed, when a text cannot be an
// entry's or the file cannot be replaced.
int set_entry(const std::filesystem::path& directory, char letter,
              std::string_view description, std::string_view command,
              Output errors);

}  // namespace korva::operator_tools
