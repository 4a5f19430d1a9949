// Replacing an entry file whole: the new bytes go to a new file in the same
// directory, which takes the old file's owner and mode and is then renamed
// over it, so a reader at any moment opens the old file or the new one,
// never a mix. Every step goes through one descriptor of the directory, so
// that nothing is made, renamed or removed anywhere else; the host does
// them (host/put_file.h). Knows nothing of what the bytes mean.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "operator_tools/problem.h"

namespace korva::operator_tools {

// Puts `bytes` under `name` in the directory open at `directory_fd`. A file
// there must be a regular file this user can write; a new one gets the mode
// that the umask leaves of 0666. Nothing on success; otherwise why not, and
// the old file is as it was and no new file is left.
std::optional<Problem> replace_file(int directory_fd, const std::string& name,
                                    std::string_view bytes);

}  // namespace korva::operator_tools
