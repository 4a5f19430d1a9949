// The sample menu: a few everyday commands for a Linux user, the rest of the
// entries blank, and the help text.
#include "operator_tools/sample_menu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "host/held_directory.h"
#include "host/system_error.h"
#include "host/unique_fd.h"
#include "host/whole_file.h"
#include "host/write_all.h"
#include "operator_tools/help_text.h"
#include "operator_tools/problem.h"
#include "operator_tools/settings.h"
#include "operator_tools/shell_word.h"
#include "operator_tools/write_place.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

using hand_off::kEntryLetters;

// The output of commands that only print stays until a key, as the
// sample's settings file asks korva (pause = yes).
constexpr SampleEntry kSampleEntries[] = {
    {"List the files in this directory", "ls -la"},
    {"Free space on the file systems", "df -h"},
    {"Memory in use", "free -h"},
    {"Date and time", "date"},
    {"Running programs (q to quit)", "top"},
    {"Edit the notes file", "${EDITOR:-vi} notes.txt"},
    {"A shell (type exit to come back)", "${SHELL:-sh}"},
    {"", ""},
    {"", ""},
    {"", ""},
};
static_assert(std::size(kSampleEntries) == kEntryLetters.size());

constexpr std::string_view kSampleSettings =
    "# How korva runs this menu; korva(1) names every setting.\n"
    "# After each command: its exit status when not 0, then a key before\n"
    "# the menu comes back.\n"
    "pause = yes\n";

// An entry file of 0 bytes holds nothing to keep: it is what a start of the
// menu in a directory without entry files leaves behind.
bool is_empty_file(int directory_fd, const std::string& name) {
  const host::OrSystemError<struct stat> status =
      host::status_in(directory_fd, name);
  const struct stat* st = std::get_if<struct stat>(&status);
  return st != nullptr && S_ISREG(st->st_mode) && st->st_size == 0;
}

bool exists(int directory_fd, const std::string& name) {
  return std::holds_alternative<struct stat>(
      host::status_in(directory_fd, name));
}

// Opens `name` in the directory to write a new file there, or, with
// `may_fill_empty`, to fill the entry file found there: only one that bears
// the name itself (no link is followed), a regular file of this user's with
// no other name and still empty. The open descriptor is what is checked, so
// nothing can be swapped in after the check. The descriptor, or why not.
OrProblem<host::UniqueFd> open_to_write(int directory_fd,
                                        const std::string& name,
                                        bool may_fill_empty) {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY;
  host::OrSystemError<host::UniqueFd> made =
      host::open_in(directory_fd, name, kFlags | O_CREAT | O_EXCL, 0666);
  if (auto* file = std::get_if<host::UniqueFd>(&made)) {
    return std::move(*file);
  }
  const int not_made = std::get<host::SystemError>(made).error;
  if (not_made != EEXIST || !may_fill_empty) {
    return Problem{std::strerror(not_made)};
  }
  // Non-blocking: a FIFO under the name must not hang the open.
  host::OrSystemError<host::UniqueFd> opened =
      host::open_in(directory_fd, name, kFlags | O_NONBLOCK);
  if (const auto* failure = std::get_if<host::SystemError>(&opened)) {
    // ENXIO: a FIFO that nobody reads.
    return Problem{failure->error == ELOOP   ? "it is a symbolic link"
                   : failure->error == ENXIO ? "it is not a regular file"
                                             : std::strerror(failure->error)};
  }
  host::UniqueFd& fd = std::get<host::UniqueFd>(opened);
  const host::OrSystemError<struct stat> status = host::status_of(fd);
  const struct stat* st = std::get_if<struct stat>(&status);
  std::string_view why_not;
  if (st == nullptr || !S_ISREG(st->st_mode)) {
    why_not = "it is not a regular file";
  } else if (st->st_nlink != 1) {
    why_not = "it has other names (hard links)";
  } else if (st->st_uid != geteuid()) {
    why_not = "it belongs to another user";
  } else if (st->st_size != 0) {
    why_not = "it is no longer empty";
  } else {
    return std::move(fd);
  }
  return Problem{std::string(why_not)};
}

// Writes `bytes` into `name` in the directory: a new file, or one that
// `may_fill_empty` lets it fill because it is still empty. Refuses a file
// that holds a byte, even one written a moment after the check. A file it
// cannot write whole is removed. Nothing when written, or why not.
std::optional<Problem> write_file(int directory_fd, const std::string& name,
                                  std::string_view bytes, bool may_fill_empty) {
  OrProblem<host::UniqueFd> opened =
      open_to_write(directory_fd, name, may_fill_empty);
  if (auto* problem = std::get_if<Problem>(&opened)) {
    return std::move(*problem);
  }
  host::UniqueFd& fd = std::get<host::UniqueFd>(opened);
  const bool is_written = !host::write_all(fd.get(), bytes);
  const bool is_closed = !fd.close();
  if (!is_written || !is_closed) {
    host::remove_file_in(directory_fd, name);
    return Problem{"cannot write all of it"};
  }
  return std::nullopt;
}

std::optional<fs::path> first_regular_file(
    const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    const host::OrSystemError<struct stat> status = host::status_at(candidate);
    const struct stat* st = std::get_if<struct stat>(&status);
    if (st != nullptr && S_ISREG(st->st_mode)) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const SampleEntry> sample_entries() { return kSampleEntries; }

std::string_view sample_settings() { return kSampleSettings; }

std::optional<Problem> init_menu(
    const fs::path& directory, Output out,
    const std::function<void(const fs::path&)>& before_write,
    const std::vector<fs::path>& installed_help, MenuForm form,
    std::string_view program_name) {
  std::string help(help_text());
  if (const auto installed = first_regular_file(installed_help)) {
    host::OrSystemError<std::string> read = host::read_whole_file(*installed);
    if (const auto* failure = std::get_if<host::SystemError>(&read)) {
      const std::string why = failure->step == host::kOpenStep
                                  ? std::strerror(failure->error)
                                  : "a read error";
      return Problem{"cannot read the help text " + installed->string() + ": " +
                     why + "; the menu was not made"};
    }
    help = std::get<std::string>(std::move(read));
  }

  struct File {
    std::string name;
    std::string bytes;
    bool is_entry = false;
  };
  std::vector<File> files;
  for (std::size_t i = 0; i < std::size(kSampleEntries); ++i) {
    const SampleEntry entry =
        form == MenuForm::kBlank ? SampleEntry{} : kSampleEntries[i];
    files.push_back(
        {std::string(1, kEntryLetters[i]),
         hand_off::entry_file_bytes(entry.description, entry.command), true});
  }
  files.push_back(
      {std::string(hand_off::kHelpFileName), std::move(help), false});
  // A blank menu's settings are the administrator's to write.
  if (form == MenuForm::kSample) {
    files.push_back(
        {std::string(kSettingsFileName), std::string(kSampleSettings), false});
  }

  OrProblem<host::UniqueFd> place =
      open_write_place(directory, /*makes_missing=*/true);
  if (const auto* refusal = std::get_if<Problem>(&place)) {
    return *refusal;
  }
  // Every file below is made, checked and taken back through this one
  // descriptor: all of them land in the directory the walk opened.
  const int directory_fd = std::get<host::UniqueFd>(place).get();
  std::vector<std::string> existing;
  for (const File& file : files) {
    if (exists(directory_fd, file.name) &&
        !(file.is_entry && is_empty_file(directory_fd, file.name))) {
      existing.push_back(file.name);
    }
  }
  if (!existing.empty()) {
    std::string message = shown_name(directory) + " already holds";
    for (const std::string& name : existing) {
      message += " " + name;
    }
    return Problem{message + "; nothing was written"};
  }
  // Half a menu would not start, and a second --init would refuse it: on a
  // failure the files written so far go again.
  std::vector<std::string> written;
  for (const File& file : files) {
    if (before_write) {
      before_write(directory / file.name);
    }
    if (const auto problem =
            write_file(directory_fd, file.name, file.bytes, file.is_entry)) {
      for (const std::string& name : written) {
        host::remove_file_in(directory_fd, name);
      }
      return Problem{"cannot write " + shown_name(directory / file.name) +
                     ": " + problem->message + "; the menu was not made"};
    }
    written.push_back(file.name);
  }
  const std::string shell_name = as_visible(as_shell_word(directory.string()));
  // The hint names korva as it was started: a korva that is not on PATH
  // (build/korva in a fresh clone) is found again by the same name.
  const std::string korva = as_visible(as_shell_word(
      program_name.empty() ? "korva" : std::string(program_name)));
  if (form == MenuForm::kBlank) {
    // No settings file: what a command prints would vanish as the menu
    // comes back, unless the administrator asks for the pause.
    report(out, "made a menu of blank entries in " + shown_name(directory) +
                    "; fill them with: " + korva +
                    " --set LETTER DESCRIPTION COMMAND " + shell_name +
                    "; to keep each command's output on the screen until a "
                    "key, put pause = yes in " +
                    as_visible(as_shell_word(
                        (directory / kSettingsFileName).string())));
  } else {
    report(out, "made a menu in " + shown_name(directory) +
                    "; start it with: " + korva + " " + shell_name);
  }
  return std::nullopt;
}

}  // namespace korva::operator_tools
