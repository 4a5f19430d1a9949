// File-control-block style file services over one host directory: files are
// named by drive, 8-character name and 3-character extension, and their data
// moves in 128-byte blocks. Real: host_disk, and routing_disk over two of
// them. Tests: faulty_disk, memory_disk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/control_bytes.h"
#include "pc/types.h"

namespace korva::pc {

constexpr std::size_t kBlockSize = 128;

using Block = std::array<Byte, kBlockSize>;

// A name as a file control block holds it: upper case, blank-padded.
struct FileName {
  Byte drive = 0;  // 0 = current drive, 1 = A, 2 = B, ...
  std::array<Byte, 8> name{};
  std::array<Byte, 3> extension{};
  friend bool operator==(const FileName&, const FileName&) = default;
};

// Builds a FileName from host-style text ("A", "0Z.BAT"); for tests and
// tools, not for the services, which split names by their own rules.
FileName file_name(std::string_view text, Byte drive = 0);

// The host name for a FileName: the name without blanks, then "." and the
// extension when it is not blank ("A", "0Z.BAT").
std::string host_name(const FileName& name);

using FileId = int;

enum class DiskStatus { kOk, kFailed };

// What bears a name on the disk, seen without opening it.
enum class NameKind {
  kNothing,  // no name there stands for it
  kFile,     // a regular file under that very name
  kOther,    // a directory, a device, a link
};

struct NameLookup {
  NameKind kind = NameKind::kNothing;
  // The name it has on the host (a lower-case "c" where no "C" is); empty
  // for kNothing.
  std::string host_name;
  // The bytes of the regular file that the name leads to (through a link
  // too); 0 where it leads to none.
  std::uint64_t size = 0;
  friend bool operator==(const NameLookup&, const NameLookup&) = default;
};
enum class ReadStatus { kOk, kEndOfFile };

class Disk {
 public:
  virtual ~Disk() = default;

  // Opens an existing regular file; nothing if there is none.
  virtual std::optional<FileId> open(const FileName& name) = 0;

  // Creates an empty file where none exists; nothing if that fails.
  virtual std::optional<FileId> create(const FileName& name) = 0;

  virtual void close(FileId file) = 0;

  // What bears `name`, by the same rule that open() finds it. Nothing is
  // opened, created or changed.
  virtual NameLookup look_up(const FileName& name) = 0;

  // Deletes the file; false if there was none to delete.
  virtual bool remove(const FileName& name) = 0;

  // Reads the block at `block_index`. A short last block is delivered with the
  // bytes behind the file's end set to 1Ah; no data there is end of file.
  virtual ReadStatus read_block(FileId file, std::uint32_t block_index,
                                std::span<Byte, kBlockSize> block) = 0;

  // Writes the block at `block_index`; the file grows as needed and is never
  // shortened.
  virtual DiskStatus write_block(FileId file, std::uint32_t block_index,
                                 std::span<const Byte, kBlockSize> block) = 0;
};

}  // namespace korva::pc
