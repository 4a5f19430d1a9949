// The sample menu that `korva --init` makes: ten entry files as the menu
// writes them and the help text. Never overwrites a file.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace korva::wrapper {

inline constexpr std::size_t kFieldWidth = 36;
inline constexpr std::size_t kBlockSize = 128;

// An entry file's 128 bytes: the description and the command, each padded
// with blanks to 36 characters and ended by CR LF, then 1Ah to the end of
// the block. Either text longer than 36 characters is cut there.
std::string entry_file_bytes(std::string_view description,
                             std::string_view command);

struct SampleEntry {
  std::string_view description;
  std::string_view command;
};

// The entries "A" to "J" of the sample menu.
std::span<const SampleEntry> sample_entries();

// Makes the sample menu in `directory`, creating it (and its parents) if
// needed. Checks every file first and writes none when any exists. 0 on
// success, 1 with a message on `errors` otherwise.
int init_menu(const std::filesystem::path& directory, std::ostream& out,
              std::ostream& errors);

}  // namespace korva::wrapper
