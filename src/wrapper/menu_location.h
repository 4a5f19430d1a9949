// Where korva finds the menu program: beside its own executable (the build
// tree), then where an install puts it relative to korva, then the install
// location fixed at build time; and the installed help text the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korva::wrapper {

// The places to look, in order; `korva_executable` may be empty when the
// running program's path is unknown.
std::vector<std::filesystem::path> menu_program_candidates(
    const std::filesystem::path& korva_executable);

// The first candidate that is an executable regular file.
std::optional<std::filesystem::path> find_menu_program(
    const std::vector<std::filesystem::path>& candidates);

// Where an install keeps the help text that --init copies, in the order to
// look: relative to korva, then the install location fixed at build time.
std::vector<std::filesystem::path> installed_help_candidates(
    const std::filesystem::path& korva_executable);

// The candidates as one line for an error message.
std::string describe_candidates(
    const std::vector<std::filesystem::path>& candidates);

}  // namespace korva::wrapper
