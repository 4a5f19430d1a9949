// A disk that keeps one file name on a second disk and every other name on
// the first: the menu of a shared directory reads its entries there, and
// writes the hand-off batch file into a directory of its korva's own.
// Knows nothing of which file that is; the composition root says.
#pragma once

#include <map>
#include <utility>

#include "pc/disk.h"

namespace korva::platform {

class RoutingDisk final : public Disk {
 public:
  RoutingDisk(Disk& disk, Disk& other_disk, const FileName& other_name)
      : disk_(disk), other_disk_(other_disk), other_name_(other_name) {}

  std::optional<FileId> open(const FileName& name) override;
  std::optional<FileId> create(const FileName& name) override;
  void close(FileId file) override;
  NameLookup look_up(const FileName& name) override {
    return disk_for(name).look_up(name);
  }
  bool remove(const FileName& name) override;
  ReadStatus read_block(FileId file, std::uint32_t block_index,
                        std::span<Byte, kBlockSize> block) override;
  DiskStatus write_block(FileId file, std::uint32_t block_index,
                         std::span<const Byte, kBlockSize> block) override;

 private:
  Disk& disk_for(const FileName& name) {
    return name == other_name_ ? other_disk_ : disk_;
  }
  // Gives the file that `disk` opened or created an id of this disk's own.
  std::optional<FileId> keep(Disk& disk, std::optional<FileId> file);

  Disk& disk_;
  Disk& other_disk_;
  FileName other_name_;
  std::map<FileId, std::pair<Disk*, FileId>> files_;  // ours -> theirs
  FileId next_file_ = 1;
};

}  // namespace korva::platform
