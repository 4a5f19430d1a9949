// A name looked up in a host directory by the hand-off's name rule (ASCII
// case does not count; of several matches the first in byte order), for the
// host disk's files and korva's reading of 0Z.BAT alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva::host {

// Among the entries of the directory open at `directory_fd`, the one that
// stands for `name`; nothing when none does or the directory cannot be
// listed. `directory_fd` stays open and is not moved.
std::optional<std::string> find_ignoring_case(int directory_fd,
                                              std::string_view name);

}  // namespace korva::host
