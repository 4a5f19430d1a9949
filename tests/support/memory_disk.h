// A disk in memory, a double of the PC's disk for the fuzz targets: files
// by host name, blocks as the Disk contract says (a short last block filled
// with 1Ah). Faster than a directory, and nothing is left behind between
// inputs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/disk.h"

namespace korva::pc {

// Files live in a map from host name to bytes, and an open file is a number that leads to such a
// name. Block reads and writes go from the number to the name and on to the bytes, so two numbers
// for one name share the same content. A number has to come from open or create and not be closed
// yet, because the lookup throws on an unknown one.
class MemoryDisk final : public pc::Disk {
 public:
  // Public, so a test can put files in beforehand and look at the bytes afterwards.
  std::map<std::string, std::vector<pc::Byte>> files;

  std::optional<pc::FileId> open(const pc::FileName& name) override {
    const auto found = files.find(pc::host_name(name));
    if (found == files.end()) {
      return std::nullopt;
    }
    return remember(found->first);
  }

  std::optional<pc::FileId> create(const pc::FileName& name) override {
    const std::string host = pc::host_name(name);
    // An existing file is refused and keeps its content.
    if (files.contains(host)) {
      return std::nullopt;
    }
    // Indexing the map is what makes the empty file; without it look_up would not find the new
    // name.
    files[host];
    return remember(host);
  }

  void close(pc::FileId file) override { open_.erase(file); }

  pc::NameLookup look_up(const pc::FileName& name) override {
    const auto found = files.find(pc::host_name(name));
    if (found == files.end()) {
      return {};
    }
    return {pc::NameKind::kFile, found->first, found->second.size()};
  }

  bool remove(const pc::FileName& name) override {
    return files.erase(pc::host_name(name)) > 0;
  }

  pc::ReadStatus read_block(
      pc::FileId file, std::uint32_t block_index,
      std::span<pc::Byte, pc::kBlockSize> block) override {
    const auto& bytes = files[open_.at(file)];
    // Widened before multiplying, so that a 64-bit size_t keeps a large block index from wrapping
    // at 32 bits.
    const std::size_t start = std::size_t{block_index} * pc::kBlockSize;
    // A file of exactly 128 bytes has only block 0, and an empty file has none.
    if (start >= bytes.size()) {
      return pc::ReadStatus::kEndOfFile;
    }
    for (std::size_t i = 0; i < pc::kBlockSize; ++i) {
      // For a file of 200 bytes, block 1 holds bytes 128 to 199 and then 56 fill marks.
      block[i] =
          start + i < bytes.size() ? bytes[start + i] : pc::kEndOfFileMark;
    }
    return pc::ReadStatus::kOk;
  }

  pc::DiskStatus write_block(
      pc::FileId file, std::uint32_t block_index,
      std::span<const pc::Byte, pc::kBlockSize> block) override {
    auto& bytes = files[open_.at(file)];
    const std::size_t start = std::size_t{block_index} * pc::kBlockSize;
    // Writing past the end fills the gap with zeros: block 2 of an empty file makes it 384 bytes
    // long. A write inside the file leaves its length alone.
    if (bytes.size() < start + pc::kBlockSize) {
      bytes.resize(start + pc::kBlockSize);
    }
    std::copy(block.begin(), block.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return pc::DiskStatus::kOk;
  }

 private:
  pc::FileId remember(const std::string& host) {
    // Numbers count up and are not reused after a close, so a stale one does not reach another
    // file.
    open_[next_id_] = host;
    return next_id_++;
  }

  std::map<pc::FileId, std::string> open_;
  pc::FileId next_id_ = 1;
};

}  // namespace korva::pc
