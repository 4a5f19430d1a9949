// What korva makes of the files the menu hands back, read as untrusted
// input through the host (host/text_files.h): 0Z.BAT found by the menu's
// own name rule, never through a symbolic link, only as a regular file,
// only up to its first 1Ah and never past a bound; and the table of what a
// locked menu showed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "hand_off/shown_table.h"
#include "host/held_directory.h"
#include "host/name_lookup.h"
#include "wrapper/problem.h"

namespace korva::wrapper {

// More than any form the menu writes comes near: a longer 0Z.BAT without a
// 1Ah is not the menu's.
inline constexpr std::size_t kBatchFileBound = 64 * 1024;

// The name that a name stands for in a directory, as the menu finds it.
using host::find_name;

struct BatchFile {
  std::filesystem::path path;  // the file found
  std::string text;            // the bytes before the first 1Ah
};

// The batch file in the directory held, read up to its first 1Ah; why it
// cannot be carried out where there is none, it is no regular file, its
// text runs past `bound` bytes or it cannot be read. `path` is named from
// the name the directory was opened by.
OrProblem<BatchFile> read_batch_file(const host::HeldDirectory& directory,
                                     std::size_t bound = kBatchFileBound);

// Removes the table of what a locked menu showed that an earlier start left
// in the directory held, so that only this start's can be read.
void drop_shown_table(const host::HeldDirectory& directory);

// The table a locked menu left in the directory held, removed once read;
// nothing where it left none, or none that is a regular file of this user's
// own holding one table exactly.
std::optional<hand_off::ShownTable> take_shown_table(
    const host::HeldDirectory& directory);

}  // namespace korva::wrapper
