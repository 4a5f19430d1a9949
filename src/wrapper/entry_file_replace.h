// Replacing an entry file whole: the new bytes go to a new file in the same
// directory, which takes the old file's owner and mode and is then renamed
// over it, so a reader at any moment opens the old file or the new one,
// never a mix. POSIX only; knows nothing of what the bytes mean.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "wrapper/problem.h"

namespace korva::wrapper {

// Puts `bytes` in `directory` under `name`. A file there must be a regular
// file this user can write; a new one gets the mode that the umask leaves
// of 0666. Nothing on success; otherwise why not, and the old file is as
// it was.
std::optional<Problem> replace_file(const std::filesystem::path& directory,
                                    const std::string& name,
                                    std::string_view bytes);

}  // namespace korva::wrapper
