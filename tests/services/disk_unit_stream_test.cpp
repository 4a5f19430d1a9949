// A disk unit's byte stream, below the records: where the end of a file is.
#include "services/disk_unit_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "service_rig.h"
#include "services/units.h"

namespace korva::services {
namespace {

TEST(DiskUnitStream, TheEndOnceReachedStaysReachedEvenIfTheFileGrows) {
  Rig rig;
  rig.dir.write_file("A", "ab");
  OPEN(rig.run, 3, name_text("A"));
  DiskUnit& unit = rig.run.disk_units[3];
  EXPECT_EQ(take_file_byte(rig.run, unit), Byte{'a'});
  EXPECT_EQ(take_file_byte(rig.run, unit), Byte{'b'});
  EXPECT_EQ(take_file_byte(rig.run, unit), std::nullopt);
  rig.dir.write_file("A", std::string(300, 'g'));
  EXPECT_EQ(take_file_byte(rig.run, unit), std::nullopt);
}

}  // namespace
}  // namespace korva::services
