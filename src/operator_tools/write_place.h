// Where --set and --init write: the menu directory opened once, name by
// name from "/", and held by its descriptor for every file they make,
// check, rename or remove there, so that a change to its path afterwards
// moves nothing. As root they write only where no other user could re-point
// the way (sshd's StrictModes judges a user's files so).
#pragma once

#include <filesystem>

#include "host/unique_fd.h"
#include "operator_tools/problem.h"

namespace korva::operator_tools {

// Opens `directory` to write the menu's files in it, making it and its
// parents first where `makes_missing`. A symbolic link as its last name is
// refused, and so, for root, is a way that another user could re-point:
// the message names the directory that makes it so. The descriptor, or why
// not.
OrProblem<host::UniqueFd> open_write_place(
    const std::filesystem::path& directory, bool makes_missing);

}  // namespace korva::operator_tools
