// The menus that `korva --init` makes, the sample or a blank one: ten entry
// files in the form the menu writes them (built by the same code), the help
// text, and for the sample a settings file that pauses after each command.
// Never overwrites a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operator_tools/output.h"
#include "operator_tools/problem.h"

namespace korva::operator_tools {

struct SampleEntry {
  std::string_view description;
  std::string_view command;
};

// The entries "A" to "J" of the sample menu.
std::span<const SampleEntry> sample_entries();

// The sample menu's korva.conf.
std::string_view sample_settings();

// What --init puts in the entries.
enum class MenuForm {
  kSample,  // the sample's everyday commands
  kBlank,   // every entry blank, for a menu that holds only what is set
};

// Makes the menu `form` says in `directory`, creating it (and its parents)
// if needed. Checks every file first and writes none when any exists; an
// entry file of 0 bytes is filled, but only through its own name, never a
// link, and only while it is the user's own and still empty. The help text
// is a copy of the first of `installed_help` that is a regular file, so a
// site changes it in one place, else the copy built into korva. Nothing
// when the menu is made, and the message on `out` says how to go on, naming
// korva as `program_name` (argv[0], so that it also holds where korva is not
// on PATH); the problem otherwise. `before_write`, for tests, is called with
// each file's path between the check and its open.
std::optional<Problem> init_menu(
    const std::filesystem::path& directory, Output out,
    const std::function<void(const std::filesystem::path&)>& before_write = {},
    const std::vector<std::filesystem::path>& installed_help = {},
    MenuForm form = MenuForm::kSample, std::string_view program_name = "korva");

}  // namespace korva::operator_tools
