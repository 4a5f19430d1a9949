// The table of what a locked menu showed, as its bytes go from the menu to
// korva: the same table comes back, and nothing else is a table.
#include "hand_off/shown_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korva::hand_off {
namespace {

// Ten entries whose commands are "cmd-A" to "cmd-J", `selected` selected.
ShownTable shown_with(char selected) {
  ShownTable table;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    table.entries[i] = {field("Entry"),
                        field(std::string("cmd-") + kEntryLetters[i])};
  }
  table.selected = selected;
  return table;
}

TEST(ShownTable, ItsBytesGiveTheSameTableBackAndNothingElseIsATable) {
  ShownTable table = shown_with('J');
  table.entries[3].command = field(std::string("a\0b\x1A\xFF\0", 6));
  const std::string bytes = shown_table_bytes(table);
  EXPECT_EQ(bytes.size(), 722u);
  EXPECT_EQ(bytes.back(), 'K');
  EXPECT_EQ(parse_shown_table(bytes), table);
  EXPECT_EQ(parse_shown_table(""), std::nullopt);
  EXPECT_EQ(parse_shown_table(bytes.substr(1)), std::nullopt);
  EXPECT_EQ(parse_shown_table(bytes + "x"), std::nullopt);
  EXPECT_EQ(parse_shown_table("K" + bytes.substr(1)), std::nullopt);
  // The last byte says how the menu was left: by a key, or by its idle
  // time; any other is no table.
  table.is_left_idle = true;
  const std::string idle_bytes = shown_table_bytes(table);
  EXPECT_EQ(idle_bytes, bytes.substr(0, 721) + "I");
  EXPECT_EQ(parse_shown_table(idle_bytes), table);
  for (const char last : {' ', 'i', '\0'}) {
    SCOPED_TRACE(static_cast<int>(last));
    EXPECT_EQ(parse_shown_table(bytes.substr(0, 721) + last), std::nullopt);
  }
}

}  // namespace
}  // namespace korva::hand_off
