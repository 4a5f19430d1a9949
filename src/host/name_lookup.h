// A name looked up in a host directory by the hand-off's name rule (ASCII
// case does not count; of several matches the first in byte order), for the
// host disk's files and korva's reading of 0Z.BAT alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/held_directory.h"

namespace korva::host {

// Among the entries of the directory open at `directory_fd`, the one that
// stands for `name`; nothing when none does or the directory cannot be
// listed. `directory_fd` stays open and is not moved.
std::optional<std::string> find_ignoring_case(int directory_fd,
                                              std::string_view name);

// The name that `name` stands for in `directory`, as the menu finds it: the
// exact name first, then one equal to it ignoring ASCII case (the first in
// byte order when several are); nothing when no entry bears it.
std::optional<std::string> find_name(const std::filesystem::path& directory,
                                     std::string_view name);
// The same in the directory open at `directory_fd` (which stays open).
std::optional<std::string> find_name(int directory_fd, std::string_view name);
// The same in the directory held.
std::optional<std::string> find_name(const HeldDirectory& directory,
                                     std::string_view name);

}  // namespace korva::host
