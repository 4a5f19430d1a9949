// korva --set: one entry written from the command line in the form the
// menu's Change stores, its texts taken from UTF-8 into code page 437.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "operator_tools/problem.h"

namespace korva::operator_tools {

// Writes entry `letter` ('A' to 'J') of the menu in `directory`. Nothing
// when it is written; the problem, and no file changed, when a text cannot
// be an entry's or the file cannot be replaced.
std::optional<Problem> set_entry(const std::filesystem::path& directory,
                                 char letter, std::string_view description,
                                 std::string_view command);

}  // namespace korva::operator_tools
