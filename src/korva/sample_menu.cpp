// The sample menu: a few everyday commands for a Linux user, the rest of the
// entries blank, and the help text.
#include "korva/sample_menu.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "korva/help_text.h"
#include "korva/shell_word.h"
#include "platform/hand_off_contract.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

using hand_off::kEntryLetters;

// Commands that only print wait for Enter, or the menu would come back over
// their output at once.
constexpr SampleEntry kSampleEntries[] = {
    {"List the files in this directory", "ls -la; read -p 'Press Enter ' x"},
    {"Free space on the file systems", "df -h; read -p 'Press Enter ' x"},
    {"Memory in use", "free -h; read -p 'Press Enter ' x"},
    {"Date and time", "date; read -p 'Press Enter ' x"},
    {"Running programs (q to quit)", "top"},
    {"Edit the notes file", "${EDITOR:-vi} notes.txt"},
    {"A shell (type exit to come back)", "${SHELL:-sh}"},
    {"", ""},
    {"", ""},
    {"", ""},
};
static_assert(std::size(kSampleEntries) == kEntryLetters.size());

// An entry file of 0 bytes holds nothing to keep: it is what a start of the
// menu in a directory without entry files leaves behind.
bool is_empty_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error)) &&
         fs::file_size(path, error) == 0 && !error;
}

// Writes `bytes` into `path`: a new file, or one that `may_fill_empty`
// lets it fill because it is still empty. Refuses a file that holds a byte,
// even one written a moment after the check. A file it cannot write whole
// is removed.
bool write_file(const fs::path& path, std::string_view bytes,
                bool may_fill_empty, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr && errno == EEXIST && may_fill_empty) {
    file = std::fopen(path.c_str(), "r+b");
    if (file != nullptr &&
        (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) != 0)) {
      std::fclose(file);
      error = "it is no longer empty";
      return false;
    }
  }
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const bool is_written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool is_closed = std::fclose(file) == 0;
  if (!is_written || !is_closed) {
    error = "cannot write all of it";
    std::error_code ignored;
    fs::remove(path, ignored);
    return false;
  }
  return true;
}

}  // namespace

std::span<const SampleEntry> sample_entries() { return kSampleEntries; }

int init_menu(const fs::path& directory, Output out, Output errors) {
  struct File {
    std::string name;
    std::string bytes;
    bool is_entry = false;
  };
  std::vector<File> files;
  for (std::size_t i = 0; i < std::size(kSampleEntries); ++i) {
    files.push_back({std::string(1, kEntryLetters[i]),
                     hand_off::entry_file_bytes(kSampleEntries[i].description,
                                                kSampleEntries[i].command),
                     true});
  }
  files.push_back(
      {std::string(hand_off::kHelpFileName), std::string(help_text()), false});

  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory)) {
    errors << "korva: cannot make the directory " << directory.string()
           << (error ? ": " + error.message() : std::string()) << "\n";
    return 1;
  }
  std::vector<std::string> existing;
  for (const File& file : files) {
    const fs::path path = directory / file.name;
    if (fs::exists(fs::symlink_status(path, error)) &&
        !(file.is_entry && is_empty_file(path))) {
      existing.push_back(file.name);
    }
  }
  if (!existing.empty()) {
    errors << "korva: " << directory.string() << " already holds";
    for (const std::string& name : existing) {
      errors << " " << name;
    }
    errors << "; nothing was written\n";
    return 1;
  }
  // Half a menu would not start, and a second --init would refuse it: on a
  // failure the files written so far go again.
  std::vector<fs::path> written;
  for (const File& file : files) {
    std::string why;
    if (!write_file(directory / file.name, file.bytes, file.is_entry, why)) {
      errors << "korva: cannot write " << (directory / file.name).string()
             << ": " << why << "; the menu was not made\n";
      for (const fs::path& path : written) {
        fs::remove(path, error);
      }
      return 1;
    }
    written.push_back(directory / file.name);
  }
  out << "korva: made a menu in " << directory.string()
      << "; start it with: korva " << as_shell_word(directory.string()) << "\n";
  return 0;
}

}  // namespace korva::wrapper
