// How a name finds its file where the exact name is not there: ASCII case
// does not count, and of several names that match, the first in byte order
// wins, whatever order the directory lists them in. The host disk finds its
// files so, and korva finds the 0Z.BAT that the menu wrote the same way.
// Header only, for both sides.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace korva::hand_off {

inline char fold_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold_ascii(x) == fold_ascii(y);
         });
}

// True when the directory entry `candidate` stands for `name` and is to be
// taken before `found`, the best one seen so far.
inline bool is_better_match(std::string_view candidate, std::string_view name,
                            const std::optional<std::string>& found) {
  return equal_ignoring_ascii_case(candidate, name) &&
         (!found || candidate < *found);
}

}  // namespace korva::hand_off
