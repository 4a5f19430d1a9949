// The routing disk: the one name it is given lives on the second disk for
// every call (create, open, write, read, remove), every other name on the
// first, and ids of the two never mix.
#include "host/routing_disk.h"

#include <gtest/gtest.h>

#include "host/host_disk.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

pc::Block filled(pc::Byte byte) {
  pc::Block block;
  block.fill(byte);
  return block;
}

TEST(RoutingDisk, KeepsTheOneNameOnTheOtherDisk) {
  test_support::TempDir menu;
  test_support::TempDir hand_off;
  menu.write_file("A", std::string(128, 'a'));
  HostDisk menu_disk(menu.path());
  HostDisk hand_off_disk(hand_off.path());
  RoutingDisk disk(menu_disk, hand_off_disk, pc::file_name("0Z.BAT"));

  const std::optional<pc::FileId> entry = disk.open(pc::file_name("A"));
  const std::optional<pc::FileId> batch = disk.create(pc::file_name("0Z.BAT"));
  ASSERT_TRUE(entry && batch);
  EXPECT_NE(*entry, *batch);
  EXPECT_EQ(disk.write_block(*batch, 0, filled('z')), pc::DiskStatus::kOk);
  pc::Block read{};
  EXPECT_EQ(disk.read_block(*entry, 0, read), pc::ReadStatus::kOk);
  EXPECT_EQ(read, filled('a'));
  disk.close(*entry);
  disk.close(*batch);
  EXPECT_EQ(hand_off.read_file("0Z.BAT"), std::string(128, 'z'));
  EXPECT_FALSE(menu.exists("0Z.BAT"));

  // The name as the menu spells it in any case is still the one name.
  EXPECT_FALSE(disk.create(pc::file_name("0z.bat")).has_value());
  EXPECT_TRUE(disk.remove(pc::file_name("0Z.BAT")));
  EXPECT_FALSE(hand_off.exists("0Z.BAT"));
  EXPECT_FALSE(disk.remove(pc::file_name("B")));
  EXPECT_EQ(disk.read_block(99, 0, read), pc::ReadStatus::kEndOfFile);
  EXPECT_EQ(disk.write_block(99, 0, filled('x')), pc::DiskStatus::kFailed);
}

}  // namespace
}  // namespace korva::host
