// A block at a time through one descriptor, an interrupted read tried again.
#include "host/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/held_directory.h"
#include "host/unique_fd.h"

namespace korva::host {

// The bound is checked after each block is added: with a bound of 5000, two full blocks make 8192
// bytes, so the text is dropped and the rest stays unread. Exactly `bound` bytes still pass.
OrSystemError<BoundedBytes> read_to_end(const UniqueFd& file,
                                        std::size_t bound) {
  BoundedBytes read;
  char block[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), block, sizeof block);
    if (count > 0) {
      read.bytes.append(block, static_cast<std::size_t>(count));
      if (read.bytes.size() > bound) {
        read.bytes.clear();
        read.is_too_long = true;
        return read;
      }
    } else if (count == 0) {
      // Only a count of 0 is the end; a short read goes round again.
      return read;
    } else if (errno != EINTR) {
      // Bytes gathered before the failure are dropped with it.
      return error_of(kReadStep);
    }
  }
}

OrSystemError<std::string> read_whole_file(const std::filesystem::path& path) {
  OrSystemError<UniqueFd> opened =
      open_in(AT_FDCWD, path.string(), O_RDONLY | O_NOCTTY);
  if (const auto* failure = std::get_if<SystemError>(&opened)) {
    return *failure;
  }
  // No string can outgrow max_size(), so is_too_long stays false and needs no check below.
  OrSystemError<BoundedBytes> read =
      read_to_end(std::get<UniqueFd>(opened), std::string().max_size());
  if (const auto* failure = std::get_if<SystemError>(&read)) {
    return *failure;
  }
  return std::move(std::get<BoundedBytes>(read).bytes);
}

}  // namespace korva::host
