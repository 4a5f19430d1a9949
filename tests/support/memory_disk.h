// A disk in memory, a double of the PC's disk for the fuzz targets: files
// by host name, blocks as the Disk contract says (a short last block filled
// with 1Ah). Faster than a directory, and nothing is left behind between
// inputs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/disk.h"

namespace korva::platform {

class MemoryDisk final : public platform::Disk {
 public:
  std::map<std::string, std::vector<platform::Byte>> files;

  std::optional<platform::FileId> open(
      const platform::FileName& name) override {
    const auto found = files.find(platform::host_name(name));
    if (found == files.end()) {
      return std::nullopt;
    }
    return remember(found->first);
  }

  std::optional<platform::FileId> create(
      const platform::FileName& name) override {
    const std::string host = platform::host_name(name);
    if (files.contains(host)) {
      return std::nullopt;
    }
    files[host];
    return remember(host);
  }

  void close(platform::FileId file) override { open_.erase(file); }

  platform::NameLookup look_up(const platform::FileName& name) override {
    const auto found = files.find(platform::host_name(name));
    if (found == files.end()) {
      return {};
    }
    return {platform::NameKind::kFile, found->first, found->second.size()};
  }

  bool remove(const platform::FileName& name) override {
    return files.erase(platform::host_name(name)) > 0;
  }

  platform::ReadStatus read_block(
      platform::FileId file, std::uint32_t block_index,
      std::span<platform::Byte, platform::kBlockSize> block) override {
    const auto& bytes = files[open_.at(file)];
    const std::size_t start = std::size_t{block_index} * platform::kBlockSize;
    if (start >= bytes.size()) {
      return platform::ReadStatus::kEndOfFile;
    }
    for (std::size_t i = 0; i < platform::kBlockSize; ++i) {
      block[i] = start + i < bytes.size() ? bytes[start + i]
                                          : platform::kEndOfFileMark;
    }
    return platform::ReadStatus::kOk;
  }

  platform::DiskStatus write_block(
      platform::FileId file, std::uint32_t block_index,
      std::span<const platform::Byte, platform::kBlockSize> block) override {
    auto& bytes = files[open_.at(file)];
    const std::size_t start = std::size_t{block_index} * platform::kBlockSize;
    if (bytes.size() < start + platform::kBlockSize) {
      bytes.resize(start + platform::kBlockSize);
    }
    std::copy(block.begin(), block.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return platform::DiskStatus::kOk;
  }

 private:
  platform::FileId remember(const std::string& host) {
    open_[next_id_] = host;
    return next_id_++;
  }

  std::map<platform::FileId, std::string> open_;
  platform::FileId next_id_ = 1;
};

}  // namespace korva::platform
