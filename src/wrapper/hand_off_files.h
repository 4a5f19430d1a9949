// Reading what the menu hands back as untrusted input: 0Z.BAT found by the
// menu's own name rule, never through a symbolic link, only as a regular
// file, only up to its first 1Ah and never past a bound; and the file that
// TYPE shows, copied in blocks. Holds no file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hand_off/shown_table.h"
#include "host/held_directory.h"
#include "host/name_lookup.h"

namespace korva::wrapper {

// More than any form the menu writes comes near: a longer 0Z.BAT without a
// 1Ah is not the menu's.
inline constexpr std::size_t kBatchFileBound = 64 * 1024;

// The name that a name stands for in a directory, as the menu finds it.
using host::find_name;

enum class BatchFileStatus { kRead, kMissing, kNotRegular, kTooLong, kFailed };

struct BatchFile {
  BatchFileStatus status = BatchFileStatus::kMissing;
  std::filesystem::path path;    // the file found, or where it was looked for
  std::string text;              // kRead: the bytes before the first 1Ah
  std::uint64_t bytes_read = 0;  // how much of the file was looked at
  std::string error;             // kFailed: why
};

// Reads the batch file in the directory held up to its first 1Ah, refusing
// one whose text runs past `bound` bytes. `path` is named from the name the
// directory was opened by.
BatchFile read_batch_file(const host::HeldDirectory& directory,
                          std::size_t bound = kBatchFileBound);

// Removes the table of what a locked menu showed that an earlier start left
// in the directory held, so that only this start's can be read.
void drop_shown_table(const host::HeldDirectory& directory);

// The table a locked menu left in the directory held, removed once read;
// nothing where it left none, or none that is a regular file of this user's
// own holding one table exactly.
std::optional<hand_off::ShownTable> take_shown_table(
    const host::HeldDirectory& directory);

// The size of the blocks in which TYPE copies its file.
inline constexpr std::size_t kCopyBlockSize = 4096;

// Copies the regular file `name` of the directory held (a name that holds
// "/" reaches on from there; a symbolic link is followed) up to its first
// 1Ah to `sink`, a block at a time; false when it is no regular file or
// cannot be opened.
bool copy_text_file(const host::HeldDirectory& directory, std::string_view name,
                    const std::function<void(std::string_view)>& sink);

}  // namespace korva::wrapper
