// A block at a time through one descriptor, an interrupted read tried again.
#include "host/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/held_directory.h"
#include "host/unique_fd.h"

namespace korva::host {

OrSystemError<std::string> read_whole_file(const std::filesystem::path& path) {
  OrSystemError<UniqueFd> opened =
      open_in(AT_FDCWD, path.string(), O_RDONLY | O_NOCTTY);
  if (const auto* failure = std::get_if<SystemError>(&opened)) {
    return *failure;
  }
  const UniqueFd& file = std::get<UniqueFd>(opened);
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), block, sizeof block);
    if (count > 0) {
      bytes.append(block, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return error_of(kReadStep);
    }
  }
}

}  // namespace korva::host
