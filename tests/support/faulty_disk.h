// A disk for tests that fails on demand: it passes every call on to another
// disk, except the creates and block writes it has been told to fail. A failed
// call never reaches the disk beneath, so that disk holds what a failing host
// would have left: nothing created, the block not written.
#pragma once

#include <string>
#include <vector>

#include "pc/disk.h"

namespace korva::pc {

class FaultyDisk final : public Disk {
 public:
  explicit FaultyDisk(Disk& disk) : disk_(disk) {}

  // Every create fails from now on.
  void refuse_create() { is_create_refused_ = true; }

  // The nth block write from now on (1 is the next one) fails; the writes
  // after it succeed again. A later call replaces an earlier one; 0 or less
  // cancels it.
  void fail_block_write(int nth);

  // The nth block write from now on fails, and so does every write after it:
  // a disk that has filled up stays full. 0 or less cancels it.
  void fail_block_writes_from(int nth);

  // Block writes asked of this disk so far, failed ones included.
  int block_writes() const { return block_writes_; }
  // Block reads asked of this disk so far.
  int block_reads() const { return block_reads_; }
  // Each name asked for so far, refused ones included: "open A",
  // "create C", "remove 0Z.BAT", "look up A".
  const std::vector<std::string>& calls() const { return calls_; }

  std::optional<FileId> open(const FileName& name) override;
  std::optional<FileId> create(const FileName& name) override;
  void close(FileId file) override;
  NameLookup look_up(const FileName& name) override;
  bool remove(const FileName& name) override;
  ReadStatus read_block(FileId file, std::uint32_t block_index,
                        std::span<Byte, kBlockSize> block) override;
  DiskStatus write_block(FileId file, std::uint32_t block_index,
                         std::span<const Byte, kBlockSize> block) override;

 private:
  Disk& disk_;
  bool is_create_refused_ = false;
  int writes_before_failure_ = 0;  // 0: no failure planned
  bool does_failure_last_ = false;
  int block_writes_ = 0;
  int block_reads_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace korva::pc
