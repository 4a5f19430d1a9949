// The disk that fails on demand: counts block writes down to the planned
// failure, notes the names asked for, and otherwise forwards every call
// unchanged.
#include "support/faulty_disk.h"

#include <algorithm>

namespace korva::pc {

// Plans and carries out failures with one countdown shared by the two planning methods and
// write_block; 0 means that none is planned, so negative values are raised to it. Setting the flag
// as well as the count lets a new plan fully replace an earlier one, including one that was to
// last.
void FaultyDisk::fail_block_write(int nth) {
  writes_before_failure_ = std::max(nth, 0);
  does_failure_last_ = false;
}

void FaultyDisk::fail_block_writes_from(int nth) {
  writes_before_failure_ = std::max(nth, 0);
  does_failure_last_ = nth > 0;
}

std::optional<FileId> FaultyDisk::open(const FileName& name) {
  calls_.push_back("open " + host_name(name));
  return disk_.open(name);
}

NameLookup FaultyDisk::look_up(const FileName& name) {
  calls_.push_back("look up " + host_name(name));
  return disk_.look_up(name);
}

std::optional<FileId> FaultyDisk::create(const FileName& name) {
  calls_.push_back("create " + host_name(name));
  // The name is noted before this check, so a refused create still appears in calls().
  if (is_create_refused_) {
    return std::nullopt;
  }
  return disk_.create(name);
}

void FaultyDisk::close(FileId file) { disk_.close(file); }

bool FaultyDisk::remove(const FileName& name) {
  calls_.push_back("remove " + host_name(name));
  return disk_.remove(name);
}

ReadStatus FaultyDisk::read_block(FileId file, std::uint32_t block_index,
                                  std::span<Byte, kBlockSize> block) {
  ++block_reads_;
  return disk_.read_block(file, block_index, block);
}

DiskStatus FaultyDisk::write_block(FileId file, std::uint32_t block_index,
                                   std::span<const Byte, kBlockSize> block) {
  ++block_writes_;
  if (writes_before_failure_ > 0) {
    // With a plan of 3, two writes pass and take the count to 1, and the third fails. A single
    // failure then clears the count; a lasting one leaves it at 1, so every later write fails here
    // too.
    if (writes_before_failure_ == 1) {
      if (!does_failure_last_) {
        writes_before_failure_ = 0;
      }
      return DiskStatus::kFailed;
    }
    --writes_before_failure_;
  }
  return disk_.write_block(file, block_index, block);
}

}  // namespace korva::pc
