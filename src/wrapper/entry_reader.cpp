// The entry files of a directory, read through the host disk.
#include "wrapper/entry_reader.h"

#include "host/host_disk.h"

namespace korva::wrapper {

std::vector<EntryFile> read_entry_files(
    const std::filesystem::path& directory) {
  host::HostDisk disk(directory);
  std::vector<EntryFile> entries;
  for (const char letter : hand_off::kEntryLetters) {
    entries.push_back(read_entry_file(disk, letter));
  }
  return entries;
}

}  // namespace korva::wrapper
