// The real disk: file-control-block style services over one host directory,
// fixed when the disk is made. Only regular files inside that directory are
// files here; a name can never reach anything outside it. A file is written
// only under its own name: one reached through a symbolic link, or one that
// another name shares (a hard link), can be read, and its writes fail.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "host/held_directory.h"
#include "host/unique_fd.h"
#include "pc/disk.h"

namespace korva::host {

class HostDisk final : public pc::Disk {
 public:
  // The directory is opened once, here; changing the process's working
  // directory later does not move the disk. A directory that cannot be opened
  // gives a disk on which nothing is found and nothing can be created.
  explicit HostDisk(const std::filesystem::path& directory);
  // The directory open at `directory_fd`, which the disk takes a copy of:
  // whatever happens to its path, the disk stays on that directory.
  explicit HostDisk(int directory_fd);
  // The disk over the directory that `directory` is open on, which it now
  // owns: no name leads there again.
  explicit HostDisk(UniqueFd directory);
  // The disk over a directory held by someone else for as long as the disk
  // lives: it takes no descriptor of its own for the directory.
  explicit HostDisk(const HeldDirectory& directory);
  ~HostDisk() override;
  HostDisk(const HostDisk&) = delete;
  HostDisk& operator=(const HostDisk&) = delete;

  std::optional<pc::FileId> open(const pc::FileName& name) override;
  std::optional<pc::FileId> create(const pc::FileName& name) override;
  void close(pc::FileId file) override;
  pc::NameLookup look_up(const pc::FileName& name) override;
  bool remove(const pc::FileName& name) override;
  pc::ReadStatus read_block(pc::FileId file, std::uint32_t block_index,
                            std::span<pc::Byte, pc::kBlockSize> block) override;
  pc::DiskStatus write_block(
      pc::FileId file, std::uint32_t block_index,
      std::span<const pc::Byte, pc::kBlockSize> block) override;

 private:
  // The host name in the directory that `name` stands for, when something
  // there bears it: the exact upper-case name first, then a name equal to it
  // ignoring ASCII case. Nothing when nothing bears it, or when the name is
  // refused outright.
  std::optional<std::string> existing_host_name(const pc::FileName& name) const;
  // A descriptor open on a regular file under `host`, or one not open.
  UniqueFd open_regular(const std::string& host) const;
  int descriptor(pc::FileId file) const;

  UniqueFd owned_directory_{-1};  // not open on a directory held elsewhere
  int directory_fd_ = -1;         // the disk's directory, owned or not
  std::map<pc::FileId, UniqueFd> files_;
  pc::FileId next_file_ = 1;
};

}  // namespace korva::host
