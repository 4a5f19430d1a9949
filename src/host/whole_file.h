// Reading a file whole, for a file that the administrator put in place (a
// text installed with korva): no bound, links followed as any name would
// be; and the rest of a file already open, within a bound that its reader
// chooses. Untrusted files are read by text_files.h instead.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "host/system_error.h"
#include "host/unique_fd.h"

namespace korva::host {

// Every byte of the file at `path`. Fails at kOpenStep or kReadStep.
OrSystemError<std::string> read_whole_file(const std::filesystem::path& path);

// What was read of a file up to its end or a bound.
struct BoundedBytes {
  std::string bytes;         // every byte read; empty when too long
  bool is_too_long = false;  // the file runs past the bound
};

// The bytes from where `file` stands to its end, a block at a time; the
// reading stops, is_too_long set, once more than `bound` bytes have come.
// Fails at kReadStep.
OrSystemError<BoundedBytes> read_to_end(const UniqueFd& file,
                                        std::size_t bound);

}  // namespace korva::host
