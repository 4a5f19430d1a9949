#include "host/name_lookup.h"

#include "hand_off/name_rule.h"
#include "host/directory_listing.h"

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

}  // namespace korva::host
