// The disk that fails on demand: which calls fail, and that a failed call
// leaves the disk beneath untouched.
#include "support/faulty_disk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_disk.h"
#include "support/temp_dir.h"

namespace korva::pc {
namespace {

using korva::test_support::TempDir;

// Each test puts the faulty disk over a real host disk in a temporary directory, then checks both
// what the calls return and what the directory holds afterwards. Write outcomes are gathered as a
// string of letters, so a whole sequence is compared at once. Blocks are filled with one repeated
// character, which shows in the file which write put them there.
Block block_of(char c) {
  Block block;
  block.fill(static_cast<Byte>(c));
  return block;
}

TEST(FaultyDisk, RefusedCreateMakesNoFileAndIsLoggedAsAsked) {
  TempDir dir;
  dir.write_file("OLD", "old");
  host::HostDisk host(dir.path());
  FaultyDisk disk(host);
  // A create before the refusal succeeds, which shows that the later failure comes from
  // refuse_create() and not from the directory.
  const std::optional<FileId> before = disk.create(file_name("A"));
  ASSERT_TRUE(before);
  disk.close(*before);
  disk.refuse_create();
  EXPECT_EQ(disk.create(file_name("B")), std::nullopt);
  EXPECT_FALSE(dir.exists("B"));
  // Everything else still works on the disk beneath.
  const std::optional<FileId> old = disk.open(file_name("OLD"));
  ASSERT_TRUE(old);
  Block block;
  EXPECT_EQ(disk.read_block(*old, 0, block), ReadStatus::kOk);
  // Index 2 is the last of the three bytes in "old", so the read came from the real file.
  EXPECT_EQ(block[2], 'd');
  EXPECT_EQ(disk.write_block(*old, 0, block_of('n')), DiskStatus::kOk);
  disk.close(*old);
  EXPECT_EQ(dir.read_file("OLD"), std::string(128, 'n'));
  EXPECT_TRUE(disk.remove(file_name("A")));
  EXPECT_FALSE(dir.exists("A"));
  // Closes, block reads and block writes leave no entry, while the refused "create B" does.
  EXPECT_EQ(disk.calls(), (std::vector<std::string>{"create A", "create B",
                                                    "open OLD", "remove A"}));
}

// A faulty disk over a temporary directory, with file A created on it.
struct FileOnFaultyDisk {
  // The order of these members matters: each one is initialised from those above it. Destruction
  // runs the other way, so the directory outlives the disks that use it.
  TempDir dir;
  host::HostDisk host{dir.path()};
  FaultyDisk disk{host};
  FileId file = disk.create(file_name("A")).value();
};

TEST(FaultyDisk, FailsThePlannedBlockWritesOnly) {
  struct Case {
    const char* what;
    int writes_before_plan;
    int nth;
    bool does_failure_last;
    std::string outcome;  // one letter per write: o written, F failed
  };
  const Case kCases[] = {
      {"no plan", 0, 0, false, "oooooo"},
      {"the first", 0, 1, false, "Fooooo"},
      {"the third", 0, 3, false, "ooFooo"},
      {"counted from the plan", 2, 2, false, "oooFoo"},
      {"past the last write", 0, 9, false, "oooooo"},
      {"cancelled", 0, -1, false, "oooooo"},
      {"a full disk stays full", 0, 4, true, "oooFFF"},
      {"full from the start", 1, 1, true, "oFFFFF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FileOnFaultyDisk rig;
    FaultyDisk& disk = rig.disk;
    std::string outcome;
    std::string expected_file;
    for (std::uint32_t index = 0; index < c.outcome.size(); ++index) {
      // The plan is set just before the write with this index. In "counted from the plan" two
      // writes pass first, then a plan of 2 lets index 2 through and fails index 3, giving
      // "oooFoo".
      if (static_cast<int>(index) == c.writes_before_plan) {
        if (c.does_failure_last) {
          disk.fail_block_writes_from(c.nth);
        } else {
          disk.fail_block_write(c.nth);
        }
      }
      // Each index has its own letter, so a block stored at the wrong place would show in the
      // file.
      const char letter = static_cast<char>('a' + index);
      const bool is_written =
          disk.write_block(rig.file, index, block_of(letter)) ==
          DiskStatus::kOk;
      outcome += is_written ? 'o' : 'F';
      // A failed block never reaches the file: a hole, or nothing at the end.
      if (is_written) {
        // Zeros fill the gap left by failed writes. With "ooFooo" the write at index 3 first grows
        // the text from 256 to 384 bytes, then adds its own 128. Failures at the end add nothing,
        // so "oooFFF" expects 384 bytes.
        expected_file.resize(index * kBlockSize, '\0');
        expected_file += std::string(kBlockSize, letter);
      }
    }
    disk.close(rig.file);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(disk.block_writes(), static_cast<int>(c.outcome.size()));
    EXPECT_EQ(rig.dir.read_file("A"), expected_file);
  }
}

TEST(FaultyDisk, NewPlanReplacesTheOldOne) {
  FileOnFaultyDisk rig;
  FaultyDisk& disk = rig.disk;
  std::string outcome;
  const auto write = [&] {
    outcome += disk.write_block(rig.file, 0, block_of('x')) == DiskStatus::kOk
                   ? 'o'
                   : 'F';
  };
  // A lasting plan of 2 lets one write through. The next plan arrives before it fails anything.
  disk.fail_block_writes_from(2);
  write();
  disk.fail_block_write(2);  // the lasting failure is gone
  write();
  write();
  write();
  // The plan of 5 is replaced before any write, so the next write fails and the one after it
  // passes.
  disk.fail_block_write(5);
  disk.fail_block_write(1);
  write();
  write();
  EXPECT_EQ(outcome, "ooFoFo");
}

}  // namespace
}  // namespace korva::pc
