// Reading files that another program left, as untrusted input: every open
// is non-blocking (a FIFO planted under the name never hangs the reader),
// close-on-exec and checked to be a regular file before a byte is read;
// the text ends at its first 1Ah and the reading at a bound, so that no
// file is held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/held_directory.h"
#include "host/system_error.h"

namespace korva::host {

// The text of a file before its end mark.
struct MarkedText {
  std::string text;  // the bytes before the first 1Ah; empty when too long
  std::uint64_t bytes_read = 0;  // how much of the file was looked at
  bool is_too_long = false;      // the text runs past the bound
};

// Reads the regular file `name` of the directory held up to its first 1Ah,
// never through a symbolic link, and stops once its text runs past `bound`
// bytes. Fails at kOpenStep (EINVAL: no regular file; ELOOP: a link) or
// kReadStep.
OrSystemError<MarkedText> read_marked_text(const HeldDirectory& directory,
                                           std::string_view name,
                                           std::size_t bound);

// The size of the blocks in which copy_marked_text copies its file.
inline constexpr std::size_t kCopyBlockSize = 4096;

// Copies the regular file `name` of the directory held (a name that holds
// "/" reaches on from there; a symbolic link is followed) up to its first
// 1Ah to `sink`, a block at a time. Fails at kOpenStep (EINVAL: no regular
// file) before a byte reaches the sink; a read that fails later ends the
// copy there.
std::optional<SystemError> copy_marked_text(
    const HeldDirectory& directory, std::string_view name,
    const std::function<void(std::string_view)>& sink);

// The bytes of the regular file `name` of the directory held (a link is not
// followed), when it is this user's own and holds at most `most` bytes; the
// file is removed either way, so that it is read once.
std::optional<std::string> take_own_file(const HeldDirectory& directory,
                                         std::string_view name,
                                         std::size_t most);

}  // namespace korva::host
