// Each call goes to the disk that holds the name, or that opened the file.
#include "host/routing_disk.h"

namespace korva::platform {

std::optional<FileId> RoutingDisk::keep(Disk& disk,
                                        std::optional<FileId> file) {
  if (!file) {
    return std::nullopt;
  }
  files_[next_file_] = {&disk, *file};
  return next_file_++;
}

std::optional<FileId> RoutingDisk::open(const FileName& name) {
  Disk& disk = disk_for(name);
  return keep(disk, disk.open(name));
}

std::optional<FileId> RoutingDisk::create(const FileName& name) {
  Disk& disk = disk_for(name);
  return keep(disk, disk.create(name));
}

void RoutingDisk::close(FileId file) {
  const auto it = files_.find(file);
  if (it != files_.end()) {
    it->second.first->close(it->second.second);
    files_.erase(it);
  }
}

bool RoutingDisk::remove(const FileName& name) {
  return disk_for(name).remove(name);
}

ReadStatus RoutingDisk::read_block(FileId file, std::uint32_t block_index,
                                   std::span<Byte, kBlockSize> block) {
  const auto it = files_.find(file);
  if (it == files_.end()) {
    return ReadStatus::kEndOfFile;
  }
  return it->second.first->read_block(it->second.second, block_index, block);
}

DiskStatus RoutingDisk::write_block(FileId file, std::uint32_t block_index,
                                    std::span<const Byte, kBlockSize> block) {
  const auto it = files_.find(file);
  if (it == files_.end()) {
    return DiskStatus::kFailed;
  }
  return it->second.first->write_block(it->second.second, block_index, block);
}

}  // namespace korva::platform
