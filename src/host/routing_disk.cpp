// Each call goes to the disk that holds the name, or that opened the file.
#include "host/routing_disk.h"

namespace korva::host {

// The id given out stands for a pair of disk and that disk's own id, because both disks may use
// the same number for different files.
std::optional<pc::FileId> RoutingDisk::keep(pc::Disk& disk,
                                            std::optional<pc::FileId> file) {
  if (!file) {
    return std::nullopt;
  }
  files_[next_file_] = {&disk, *file};
  // Ids count up from 1 and close() hands none back, so an id kept after its close finds no entry
  // in files_.
  return next_file_++;
}

std::optional<pc::FileId> RoutingDisk::open(const pc::FileName& name) {
  // The name picks the disk only here and in create(); later calls on the file follow its id.
  pc::Disk& disk = disk_for(name);
  return keep(disk, disk.open(name));
}

std::optional<pc::FileId> RoutingDisk::create(const pc::FileName& name) {
  pc::Disk& disk = disk_for(name);
  return keep(disk, disk.create(name));
}

void RoutingDisk::close(pc::FileId file) {
  const auto it = files_.find(file);
  // An id that is not open is ignored, so closing twice does nothing the second time.
  if (it != files_.end()) {
    it->second.first->close(it->second.second);
    files_.erase(it);
  }
}

bool RoutingDisk::remove(const pc::FileName& name) {
  return disk_for(name).remove(name);
}

pc::ReadStatus RoutingDisk::read_block(
    pc::FileId file, std::uint32_t block_index,
    std::span<pc::Byte, pc::kBlockSize> block) {
  const auto it = files_.find(file);
  if (it == files_.end()) {
    return pc::ReadStatus::kEndOfFile;
  }
  return it->second.first->read_block(it->second.second, block_index, block);
}

pc::DiskStatus RoutingDisk::write_block(
    pc::FileId file, std::uint32_t block_index,
    std::span<const pc::Byte, pc::kBlockSize> block) {
  const auto it = files_.find(file);
  // Unlike read_block, which reports an unknown id as end of file, a write to one fails.
  if (it == files_.end()) {
    return pc::DiskStatus::kFailed;
  }
  return it->second.first->write_block(it->second.second, block_index, block);
}

}  // namespace korva::host
