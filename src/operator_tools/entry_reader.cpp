// The entry files of a directory, read through the host disk.
#include "operator_tools/entry_reader.h"

#include "host/host_disk.h"

namespace korva::operator_tools {

namespace {

std::vector<EntryFile> entries_on(host::HostDisk& disk) {
  std::vector<EntryFile> entries;
  for (const char letter : hand_off::kEntryLetters) {
    entries.push_back(read_entry_file(disk, letter));
  }
  return entries;
}

}  // namespace

std::vector<EntryFile> read_entry_files(
    const std::filesystem::path& directory) {
  host::HostDisk disk(directory);
  return entries_on(disk);
}

std::vector<EntryFile> read_entry_files(int directory_fd) {
  host::HostDisk disk(directory_fd);
  return entries_on(disk);
}

std::vector<EntryFile> read_entry_files(const host::HeldDirectory& directory) {
  // No descriptor of its own for the directory: under a tight limit on open
  // files, one for the entry file must be left.
  host::HostDisk disk(directory);
  return entries_on(disk);
}

}  // namespace korva::operator_tools
