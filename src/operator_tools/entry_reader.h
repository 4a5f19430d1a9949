// The entry files of a directory on the host, read by the menu's rules
// (hand_off/entry_reading.h) through a disk over that directory.
#pragma once

#include <filesystem>
#include <vector>

#include "hand_off/entry_reading.h"
#include "host/held_directory.h"

namespace korva::operator_tools {

using hand_off::as_shown;
using hand_off::EntryFault;
using hand_off::EntryFile;
using hand_off::EntryWarning;
using hand_off::EntryWarningKind;
using hand_off::holds_a_menu;
using hand_off::read_entry_file;
using hand_off::run_time_error_message;
using hand_off::RunTimeError;

// The ten entry files of `directory`, A to J.
std::vector<EntryFile> read_entry_files(const std::filesystem::path& directory);
// The same, of the directory open at `directory_fd` (which stays open).
std::vector<EntryFile> read_entry_files(int directory_fd);
// The same in the directory held.
std::vector<EntryFile> read_entry_files(const host::HeldDirectory& directory);

}  // namespace korva::operator_tools
