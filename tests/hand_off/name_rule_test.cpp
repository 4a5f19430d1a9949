// The name rule over whole directory listings: of the names that match
// ignoring ASCII case, the first in byte order is found, in whatever order
// the directory lists them; only ASCII letters fold.
#include "hand_off/name_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace korva::hand_off {
namespace {

// The name found for `name` in a directory listing `listed`, taken in that
// order, then in the reverse order: both must find the same.
std::optional<std::string> found_in(std::vector<std::string> listed,
                                    std::string_view name) {
  std::optional<std::string> results[2];
  for (std::optional<std::string>& found : results) {
    for (const std::string& candidate : listed) {
      if (is_better_match(candidate, name, found)) {
        found = candidate;
      }
    }
    std::reverse(listed.begin(), listed.end());
  }
  EXPECT_EQ(results[0], results[1]) << "the listing's order counted";
  return results[0];
}

TEST(NameRule, FindsTheFirstInByteOrderOfTheNamesThatMatchIgnoringAsciiCase) {
  struct Case {
    const char* name;
    std::vector<std::string> listed;
    std::string wanted;
    std::optional<std::string> found;
  };
  const Case kCases[] = {
      {"the name itself", {"A", "0Z.BAT", "B"}, "0Z.BAT", "0Z.BAT"},
      {"in another case", {"a", "0z.bat"}, "0Z.BAT", "0z.bat"},
      {"of several, the first in byte order",
       {"0z.bat", "0Z.bat", "0Z.BAT", "0z.BAT"},
       "0z.bat",
       "0Z.BAT"},
      {"nothing of another length",
       {"0Z.BA", "0Z.BATT", "0Z.BAT "},
       "0Z.BAT",
       std::nullopt},
      // '@' and 'A', '[' and '{' are 32 apart as the letters are, and stay
      // themselves.
      {"no fold beyond the letters", {"`[", "@{", "@["}, "`{", std::nullopt},
      // An accented letter is bytes beyond ASCII: its cases are two names.
      {"no fold beyond ASCII", {"\xC3\x84"}, "\xC3\xA4", std::nullopt},
      {"an empty directory", {}, "A", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found_in(c.listed, c.wanted), c.found);
  }
}

}  // namespace
}  // namespace korva::hand_off
