// Writing all of a text to a descriptor: a write that is cut short goes on
// with the rest, an interrupted one is tried again, and a descriptor that
// would block (a terminal set non-blocking by another program) is waited
// for up to a second. Allocates nothing and calls only async-signal-safe
// functions, so a child between fork and exec may use it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "host/system_error.h"

namespace korva::host {

inline constexpr std::string_view kWriteStep = "write";

// Nothing when every byte was written, else the failure at kWriteStep (EIO
// for a write that wrote nothing and said no error).
std::optional<SystemError> write_all(int fd, std::string_view bytes);

// The same with pwrite at `offset`, for a file.
std::optional<SystemError> write_all_at(int fd,
                                        std::span<const unsigned char> bytes,
                                        off_t offset);

}  // namespace korva::host
