// A disk that keeps one file name on a second disk and every other name on
// the first: the menu of a shared directory reads its entries there, and
// writes the hand-off batch file into a directory of its korva's own.
// Knows nothing of which file that is; the composition root says.
#pragma once

#include <map>
#include <utility>

#include "pc/disk.h"

namespace korva::host {

class RoutingDisk final : public pc::Disk {
 public:
  RoutingDisk(pc::Disk& disk, pc::Disk& other_disk,
              const pc::FileName& other_name)
      : disk_(disk), other_disk_(other_disk), other_name_(other_name) {}

  std::optional<pc::FileId> open(const pc::FileName& name) override;
  std::optional<pc::FileId> create(const pc::FileName& name) override;
  void close(pc::FileId file) override;
  pc::NameLookup look_up(const pc::FileName& name) override {
    return disk_for(name).look_up(name);
  }
  bool remove(const pc::FileName& name) override;
  pc::ReadStatus read_block(pc::FileId file, std::uint32_t block_index,
                            std::span<pc::Byte, pc::kBlockSize> block) override;
  pc::DiskStatus write_block(
      pc::FileId file, std::uint32_t block_index,
      std::span<const pc::Byte, pc::kBlockSize> block) override;

 private:
  pc::Disk& disk_for(const pc::FileName& name) {
    return name == other_name_ ? other_disk_ : disk_;
  }
  // Gives the file that `disk` opened or created an id of this disk's own.
  std::optional<pc::FileId> keep(pc::Disk& disk,
                                 std::optional<pc::FileId> file);

  pc::Disk& disk_;
  pc::Disk& other_disk_;
  pc::FileName other_name_;
  std::map<pc::FileId, std::pair<pc::Disk*, pc::FileId>>
      files_;  // ours -> theirs
  pc::FileId next_file_ = 1;
};

}  // namespace korva::host
