// The exact name first, by its status alone; then the directory listed and
// the rule's best match kept.
#include "host/name_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "hand_off/name_rule.h"
#include "host/directory_listing.h"
#include "host/unique_fd.h"

namespace korva::host {

std::optional<std::string> find_ignoring_case(int directory_fd,
                                              std::string_view name) {
  DirectoryListing listing(directory_fd);
  std::optional<std::string> found;
  while (const std::optional<std::string_view> candidate = listing.next()) {
    if (hand_off::is_better_match(*candidate, name, found)) {
      found = std::string(*candidate);
    }
  }
  return found;
}

std::optional<std::string> find_name(int directory_fd, std::string_view name) {
  const std::string exact(name);
  struct stat st {};
  if (fstatat(directory_fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return exact;
  }
  return find_ignoring_case(directory_fd, name);
}

std::optional<std::string> find_name(const std::filesystem::path& directory,
                                     std::string_view name) {
  // The exact name is found in a directory one may only search, too.
  const std::string exact(name);
  struct stat st {};
  if (fstatat(AT_FDCWD, (directory / exact).c_str(), &st,
              AT_SYMLINK_NOFOLLOW) == 0) {
    return exact;
  }
  const UniqueFd listed(
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listed.get() < 0) {
    return std::nullopt;
  }
  return find_name(listed.get(), name);
}

std::optional<std::string> find_name(const HeldDirectory& directory,
                                     std::string_view name) {
  return find_name(directory.fd(), name);
}

}  // namespace korva::host
