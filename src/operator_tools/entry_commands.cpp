// --list, --check and --run over the entry reader, and the words korva uses
// for a faulty entry file: the file, what is wrong, and what to do.
#include "operator_tools/entry_commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/text_file_reading.h"
#include "host/held_directory.h"
#include "host/host_disk.h"
#include "host/name_lookup.h"
#include "host/system_error.h"
#include "operator_tools/account_facts.h"
#include "operator_tools/entry_reader.h"
#include "operator_tools/entry_text.h"
#include "operator_tools/shell_escapes.h"
#include "operator_tools/shell_word.h"
#include "operator_tools/system_log.h"
#include "operator_tools/user_check.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

constexpr char kNul = '\0';
// How many menus one check looks at: the menu and its sub-menus, however
// deep they open each other.
constexpr std::size_t kSubMenuLimit = 64;
using hand_off::kExitDone;
using hand_off::kExitFailure;

std::string path_of(const fs::path& directory, const EntryFile& entry) {
  return shown_name(directory / entry.host_name);
}

}  // namespace

std::string check_command(const fs::path& directory) {
  return as_visible("korva --check " + as_shell_word(directory.string()));
}

// What is wrong with an entry file that stops the menu, and what to do.
std::string fault_text(const fs::path& directory, const EntryFile& entry) {
  const std::string path = path_of(directory, entry);
  const std::string line = std::to_string(entry.fault_line);
  const std::string end_kind = entry.is_at_end_mark
                                   ? "its end-of-file mark (1Ah)"
                                   : "the end of the file";
  constexpr std::string_view kTwoLines =
      "give it two lines, the description and the command, each ended by CR "
      "LF";
  switch (entry.fault) {
    case EntryFault::kNone:
      return path;
    case EntryFault::kMissing:
      return path + " is missing: the menu would create it empty and stop";
    case EntryFault::kNotAFile:
      return path +
             " is not a regular file (a directory, a device or a link out of "
             "the directory): the menu would stop; put an entry file there";
    case EntryFault::kUnreadable:
      return path +
             " cannot be read by this user: the menu would stop; make it "
             "readable";
    case EntryFault::kEmpty:
      return path +
             (entry.is_at_end_mark
                  ? " holds nothing before its end-of-file mark (1Ah)"
                  : " is empty") +
             ": the menu would stop; " + std::string(kTwoLines);
    case EntryFault::kOneLine:
      return path +
             " holds only one line: the menu would stop; add the command as a "
             "second line, ended by CR LF";
    case EntryFault::kLoneLineFeed:
      // Lines that already end with CR LF keep one CR: a plain 's/$/\r/'
      // would give them two, and the menu would read an empty line.
      return path + ": line " + line +
             " ends with LF alone: the menu would stop; end its lines with "
             "CR LF, for instance with sed -i 's/\\r*$/\\r/' " +
             as_shell_word(path);
    case EntryFault::kNoLineEnd:
      return path + ": line " + line + " has no CR LF before " + end_kind +
             ": the menu would stop; end the line with CR LF";
    case EntryFault::kLineTooLong:
      return path + ": line " + line + " holds more than " +
             std::to_string(hand_off::kRecordLimit) +
             " characters: the menu would stop; shorten it (the menu shows 36)";
  }
  return path;
}

namespace {

// "the control byte 08h (BS) at character 1", or for several "the control
// bytes 08h (BS) at characters 1, 2, 3 and 1Bh (ESC) at character 9": each
// byte once, in the order of its first place.
std::string control_bytes_text(
    const std::vector<hand_off::ControlByteAt>& found) {
  std::vector<std::pair<unsigned char, std::vector<std::size_t>>> places;
  for (const hand_off::ControlByteAt& at : found) {
    auto byte = std::find_if(places.begin(), places.end(),
                             [&](const auto& p) { return p.first == at.byte; });
    if (byte == places.end()) {
      places.push_back({at.byte, {}});
      byte = places.end() - 1;
    }
    byte->second.push_back(at.character);
  }
  std::string text =
      found.size() == 1 ? "the control byte " : "the control bytes ";
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::vector<std::size_t>& characters = places[i].second;
    if (i > 0) {
      text += i + 1 == places.size() ? " and " : ", ";
    }
    text += control_byte_label(places[i].first) +
            (characters.size() == 1 ? " at character " : " at characters ");
    for (std::size_t j = 0; j < characters.size(); ++j) {
      text += (j == 0 ? "" : ", ") + std::to_string(characters[j]);
    }
  }
  return text;
}

std::string warning_text(const fs::path& directory, const EntryFile& entry,
                         const EntryWarning& warning) {
  const std::string where = path_of(directory, entry) + ": warning: line " +
                            std::to_string(warning.line);
  const bool is_command = warning.record == 2;
  switch (warning.kind) {
    case EntryWarningKind::kLoneLineFeed:
      return where +
             " ends with LF alone; the menu needs CR LF, and reads the next "
             "line as part of this one";
    case EntryWarningKind::kCutText:
      return where + " holds " + std::to_string(warning.length) +
             " characters; the menu " +
             (is_command ? "shows and runs" : "shows") + " the first 36";
    case EntryWarningKind::kUtf8:
      return where +
             " holds UTF-8 text beyond ASCII; the menu shows each byte as its "
             "code page 437 glyph: \"" +
             warning.shown_text + "\"";
    case EntryWarningKind::kControlBytes:
      return where + ", the " + (is_command ? "command" : "description") +
             ", holds " + control_bytes_text(warning.control_bytes) +
             "; the menu shows " +
             (warning.control_bytes.size() == 1 ? "it" : "each") +
             " as its code page 437 glyph: \"" + warning.shown_text + "\"";
  }
  return where;
}

// A field without the blanks that pad it.
std::string_view without_padding(std::string_view field) {
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

// The entry's letter and texts as the menu's table row shows them.
std::string screen_row(const EntryFile& entry) {
  std::string row =
      std::string(1, entry.letter) + "   " + as_shown(entry.description) + " |";
  // An entry without a command ends at the bar, with no blank left behind.
  const std::string_view command = without_padding(entry.command);
  if (!command.empty()) {
    row += ' ' + as_shown(command);
  }
  return row;
}

// A field of --list --null: the text without its padding, in UTF-8 as the
// screen shows it or as its bytes; a NUL byte, which would end the field,
// as the blank the menu shows for it either way.
std::string null_field(std::string_view text, ListForm form) {
  if (form == ListForm::kNull) {
    return as_shown(without_padding(text)) + kNul;
  }
  std::string field(without_padding(text));
  for (char& c : field) {
    if (c == kNul) {
      c = ' ';
    }
  }
  return field + kNul;
}

const EntryFile* first_stop(const std::vector<EntryFile>& entries) {
  for (const EntryFile& entry : entries) {
    if (entry.stop) {
      return &entry;
    }
  }
  return nullptr;
}

Problem no_menu(const fs::path& directory) {
  return Problem{
      shown_name(directory) +
      " holds no menu (no entry file A to J); make one with: korva --init " +
      as_visible(as_shell_word(directory.string()))};
}

}  // namespace

std::optional<Problem> no_menu_problem(const fs::path& directory,
                                       const std::vector<EntryFile>& entries) {
  if (holds_a_menu(entries)) {
    return std::nullopt;
  }
  return no_menu(directory);
}

fs::path full_name(const fs::path& directory) {
  std::error_code error;
  fs::path name = fs::canonical(directory, error);
  return error ? fs::absolute(directory).lexically_normal() : name;
}

std::optional<Problem> no_menu_problem(const fs::path& directory) {
  return no_menu_problem(directory, read_entry_files(directory));
}

std::optional<Problem> no_menu_problem(const fs::path& directory,
                                       int directory_fd) {
  // Before the menu starts, whether there is a menu at all: the entries'
  // bytes are the menu's to read, once.
  host::HostDisk disk(directory_fd);
  if (hand_off::holds_a_menu(disk)) {
    return std::nullopt;
  }
  return no_menu(directory);
}

int list_entries(const fs::path& directory, ListForm form, Output out,
                 Output errors) {
  const std::vector<EntryFile> entries = read_entry_files(directory);
  if (const auto problem = no_menu_problem(directory, entries)) {
    report(errors, *problem);
    return kExitFailure;
  }
  if (const EntryFile* stop = first_stop(entries)) {
    report(errors, "the menu would not start: " + fault_text(directory, *stop));
    report(errors, check_command(directory) + " tells more");
    return kExitFailure;
  }
  for (const EntryFile& entry : entries) {
    if (form != ListForm::kScreen) {
      out << entry.letter << kNul << null_field(entry.description, form)
          << null_field(entry.command, form);
    } else {
      out << screen_row(entry) << "\n";
    }
  }
  return kExitDone;
}

int check_entries(const fs::path& directory, const UserIds& user, Output out,
                  Output errors, bool is_account_checked) {
  const std::vector<EntryFile> entries = read_entry_files(directory);
  if (const auto problem = no_menu_problem(directory, entries)) {
    report(errors, *problem);
    return kExitFailure;
  }
  // The menu, then each sub-menu that an entry opens (korva OTHERDIR),
  // once, with the lock of the menu it is opened from.
  struct MenuToCheck {
    fs::path directory;
    std::vector<EntryFile> entries;
    bool is_started_locked = false;
  };
  std::vector<MenuToCheck> menus{{directory, entries, false}};
  std::set<fs::path> seen{full_name(directory)};
  bool would_stop = false;
  bool has_findings = false;
  bool is_menu_locked = false;
  const auto write = [&](const std::string& text, bool is_fault) {
    out << text << "\n";
    would_stop = would_stop || is_fault;
    has_findings = true;
  };
  for (std::size_t i = 0; i < menus.size() && i < kSubMenuLimit; ++i) {
    const MenuToCheck& menu = menus[i];
    for (const EntryFile& entry : menu.entries) {
      if (entry.stop) {
        write(fault_text(menu.directory, entry), true);
      }
      for (const EntryWarning& warning : entry.warnings) {
        write(warning_text(menu.directory, entry, warning), false);
      }
    }
    // The way to the directory and its files, judged on their full names.
    const fs::path where = full_name(menu.directory);
    bool is_locked = false;
    for (const AccessFinding& finding :
         check_menu_access(where, user, menu.entries, can_reach_system_log(),
                           menu.is_started_locked, &is_locked)) {
      write(finding.text, finding.is_fault);
    }
    if (i == 0) {
      is_menu_locked = is_locked;
    }
    // Added once this menu is done with, since adding may move it.
    std::vector<MenuToCheck> opened;
    for (const EntryFile& entry : menu.entries) {
      if (entry.stop) {
        continue;
      }
      for (const std::string& sub_menu : sub_menus(entry.command)) {
        const fs::path sub = full_name(where / sub_menu);
        std::error_code error;
        if (!fs::is_directory(sub, error) || !seen.insert(sub).second) {
          continue;
        }
        std::vector<EntryFile> sub_entries = read_entry_files(sub);
        if (!no_menu_problem(sub, sub_entries)) {
          opened.push_back({sub, std::move(sub_entries), is_locked});
        }
      }
    }
    for (MenuToCheck& sub : opened) {
      menus.push_back(std::move(sub));
    }
  }
  if (is_account_checked) {
    for (const AccessFinding& finding :
         check_account(user, full_name(directory), is_menu_locked)) {
      write(finding.text, finding.is_fault);
    }
  }
  if (!has_findings) {
    out << shown_name(directory)
        << ": the ten entry files read as the menu needs them, and "
        << as_visible(user.name) << " meets the menu as it should\n";
  }
  return would_stop ? kExitFailure : kExitDone;
}

std::optional<Problem> stop_diagnosis(const host::HeldDirectory& held,
                                      const fs::path& directory) {
  const std::vector<EntryFile> entries = read_entry_files(held);
  const EntryFile* stop = first_stop(entries);
  if (stop == nullptr) {
    return std::nullopt;
  }
  return Problem{"the menu stopped on " + path_of(directory, *stop) + "; " +
                 check_command(directory) + " tells what to mend"};
}

}  // namespace korva::operator_tools

namespace korva::operator_tools {

namespace {

// Why the menu writes nothing into `name` of the directory held, or
// nothing when it may.
std::optional<std::string> write_refusal(const host::HeldDirectory& directory,
                                         std::string_view name) {
  const std::optional<std::string> found = host::find_name(directory, name);
  if (!found) {
    return std::nullopt;
  }
  const fs::path path = directory.name() / *found;
  const host::OrSystemError<struct stat> status =
      host::status_in(directory, *found);
  if (!std::holds_alternative<struct stat>(status)) {
    return std::nullopt;
  }
  const struct stat& st = std::get<struct stat>(status);
  const std::string shown = shown_name(path);
  if (S_ISLNK(st.st_mode)) {
    return shown + " is a symbolic link";
  }
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return shown + " has " + std::to_string(st.st_nlink) +
           " names (hard links)";
  }
  return std::nullopt;
}

}  // namespace

std::optional<Problem> refused_write_diagnosis(
    const host::HeldDirectory& directory,
    const host::HeldDirectory& hand_off_directory, bool may_change_entries) {
  std::vector<std::string> refusals;
  if (may_change_entries) {
    for (const char letter : hand_off::kEntryLetters) {
      if (auto why = write_refusal(directory, std::string_view(&letter, 1))) {
        refusals.push_back(std::move(*why));
      }
    }
  }
  if (auto why = write_refusal(hand_off_directory, hand_off::kBatchFileName)) {
    refusals.push_back(std::move(*why));
  }
  if (refusals.empty()) {
    return std::nullopt;
  }
  std::string line =
      "the menu writes no file through a link, nor one that another name "
      "shares: ";
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    line += (i == 0 ? "" : ", ") + refusals[i];
  }
  return Problem{line + "; put a file of its own there"};
}

}  // namespace korva::operator_tools
