/*
 * Reads a host directory once from start to end and lets the name rule weigh each entry against
 * the best one so far.
 */
#include "host/name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "hand_off/name_rule.h"

namespace korva::host {

std::optional<std::string> find_ignoring_case(int directory_fd,
                                              std::string_view name) {
  // A descriptor of its own, so that listing moves no offset of the
  // caller's.
  const int list_fd =
      openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) {
    return std::nullopt;
  }
  DIR* listing = fdopendir(list_fd);
  // fdopendir takes over list_fd only when it succeeds, so the descriptor is closed by hand here;
  // after success closedir closes it.
  if (listing == nullptr) {
    ::close(list_fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view candidate(entry->d_name);
    if (hand_off::is_better_match(candidate, name, found)) {
      // Copied, because the next readdir may overwrite the entry.
      found = std::string(candidate);
    }
  }
  closedir(listing);
  return found;
}

}  // namespace korva::host
