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
#include "platform/hand_off_contract.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

constexpr char kLetters[] = "ABCDEFGHIJ";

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
static_assert(std::size(kSampleEntries) == std::size(kLetters) - 1);

// The name as one word that a shell takes as it stands, so that the hint can
// be copied: quoted unless it holds only characters no shell reads specially.
std::string as_shell_word(const std::string& name) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "/._-+,:=@%";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
    return name;
  }
  std::string word = "'";
  for (const char c : name) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

// Creates `path` and writes `bytes`; refuses a file that exists, even one
// made a moment after the check. A file it cannot write whole is removed.
bool write_new_file(const fs::path& path, std::string_view bytes,
                    std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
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

int init_menu(const fs::path& directory, std::ostream& out,
              std::ostream& errors) {
  struct File {
    std::string name;
    std::string bytes;
  };
  std::vector<File> files;
  for (std::size_t i = 0; i < std::size(kSampleEntries); ++i) {
    files.push_back({std::string(1, kLetters[i]),
                     hand_off::entry_file_bytes(kSampleEntries[i].description,
                                                kSampleEntries[i].command)});
  }
  files.push_back(
      {std::string(hand_off::kHelpFileName), std::string(help_text())});

  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory)) {
    errors << "korva: cannot make the directory " << directory.string()
           << (error ? ": " + error.message() : std::string()) << "\n";
    return 1;
  }
  std::vector<std::string> existing;
  for (const File& file : files) {
    if (fs::exists(fs::symlink_status(directory / file.name, error))) {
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
    if (!write_new_file(directory / file.name, file.bytes, why)) {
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
