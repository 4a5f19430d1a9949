// Writing all of a text to a descriptor: a write that is cut short goes on
// with the rest, an interrupted one is tried again, and a descriptor that
// would block (a terminal set non-blocking by another program) is waited
// for up to a second. Allocates nothing and calls only async-signal-safe
// functions, so a child between fork and exec may use it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace korva::host {

// 0 when every byte was written, else the errno of the failure (EIO for a
// write that wrote nothing and said no error).
int write_all(int fd, std::string_view bytes);

// The same with pwrite at `offset`, for a file.
int write_all_at(int fd, std::span<const unsigned char> bytes, off_t offset);

}  // namespace korva::host
