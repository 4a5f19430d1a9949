// Whole runs of the menu in-process for the scenario tests: a scripted
// console whose screen is kept each time the program blocks for a key, a
// faulty disk's log of the names it was asked for, ten entry files in a
// temporary directory, and the exact bytes of every file afterwards.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_disk.h"
#include "menu/run_menu.h"
#include "support/faulty_disk.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace korva::menu_testing {

using pc::Byte;
using pc::CursorPosition;

// The screen as the user sees it while the program waits for a key.
struct Snapshot {
  std::string screen;  // 25 lines of UTF-8 glyphs
  CursorPosition cursor;
  std::size_t output_size = 0;  // console bytes written so far
  // The keys the console is told leave the menu at this wait, and the
  // words for them.
  std::vector<Byte> leaving_codes = {};
  std::string leaving_words = {};
};

enum class DiskFault { kNone, kRefuseCreate, kFailFirstBlockWrite };

using Files = std::map<std::string, std::string>;

// Every regular file of the directory with its exact bytes.
inline Files files_in(const test_support::TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = dir.read_file(name);
  }
  return files;
}

// Which screen a scenario checks: the one the run ended with, or the one it
// showed while waiting for a key after the script had run out.
enum class Seen { kAtEnd, kWaiting };

struct Outcome {
  int exit_code = -1;
  std::string screen;  // when the run ended
  CursorPosition cursor;
  std::vector<Snapshot> waits;
  std::vector<std::string> disk_calls;
  std::size_t unreleased_keys = 0;
  std::int64_t clock_ms = 0;  // the console's time when the run ended
  std::string output;         // every byte sent to the console
  Files files;

  // The screen while the program waited for the key that never came.
  Snapshot last_wait() const {
    return waits.empty() ? Snapshot{} : waits.back();
  }
  Snapshot at_end() const { return {screen, cursor, output.size()}; }
  Snapshot seen(Seen when) const {
    return when == Seen::kAtEnd ? at_end() : last_wait();
  }
};

struct RunOptions {
  DiskFault fault = DiskFault::kNone;
  std::function<void(int wait)> on_wait;
};

inline Outcome run_menu_in(const test_support::TempDir& dir,
                           std::string_view script,
                           const RunOptions& options = {},
                           const menu::MenuOptions& menu_options = {}) {
  host::HostDisk host(dir.path());
  pc::FaultyDisk faulty(host);
  if (options.fault == DiskFault::kRefuseCreate) {
    faulty.refuse_create();
  } else if (options.fault == DiskFault::kFailFirstBlockWrite) {
    faulty.fail_block_write(1);
  }
  pc::ScriptedConsole console(script);
  Outcome outcome;
  console.on_wait([&] {
    outcome.waits.push_back({pc::screen_text(console.screen()),
                             console.cursor(), console.output().size(),
                             console.leaving_codes(), console.leaving_words()});
    if (options.on_wait) {
      options.on_wait(static_cast<int>(outcome.waits.size()) - 1);
    }
  });
  outcome.exit_code = menu::run_menu(console, faulty, menu_options);
  outcome.screen = pc::screen_text(console.screen());
  outcome.cursor = console.cursor();
  outcome.disk_calls = faulty.calls();
  outcome.unreleased_keys = console.unreleased_keys();
  outcome.clock_ms = console.clock_ms();
  outcome.output.assign(console.output().begin(), console.output().end());
  outcome.files = files_in(dir);
  return outcome;
}

// --- Entry files -----------------------------------------------------------

// Text padded with blanks to 36 characters, as a field shows and stores it.
inline std::string field(std::string_view text) {
  std::string padded(text.substr(0, 36));
  padded.resize(36, ' ');
  return padded;
}

// Text followed by 1Ah up to the end of its last 128-byte block.
inline std::string padded_block(std::string text) {
  const std::size_t blocks = text.size() / 128 + 1;
  text.resize(blocks * 128, static_cast<char>(pc::kEndOfFileMark));
  return text;
}

// An entry file as the menu writes it: two 36-character records, 128 bytes.
inline std::string entry_form(std::string_view desc, std::string_view cmd) {
  return padded_block(field(desc) + "\r\n" + field(cmd) + "\r\n");
}

inline std::string crlf_lines(std::string_view desc, std::string_view cmd) {
  return std::string(desc) + "\r\n" + std::string(cmd) + "\r\n";
}

struct EntryText {
  std::string_view letter;
  std::string_view desc;
  std::string_view cmd;
};

// The ten entries every scenario starts from. J's texts fill their fields
// exactly.
constexpr EntryText kEntries[] = {
    {"A", "Word Processor", "C:\\WP\\WP.EXE"},
    {"B", "Spreadsheet", "C:\\LOTUS\\123.EXE"},
    {"C", "Database", "C:\\DBASE\\DBASE.EXE"},
    {"D", "Communications", "C:\\COMM\\PROCOMM.EXE /B2400"},
    {"E", "General Ledger", "C:\\ACCT\\GL.EXE"},
    {"F", "Disk Utilities", "C:\\NU\\NU.EXE"},
    {"G", "Directory of drive A", "DIR A: /W"},
    {"H", "Check disk", "CHKDSK C:"},
    {"I", "Games", "C:\\GAMES\\MENU.BAT"},
    {"J", "Backup of drive C onto diskettes, A:",
     "C:\\DOS\\BACKUP.COM C:\\*.* A: /S /L /M"},
};

// Behind J's 128-byte block: bytes of an older, longer file.
constexpr std::string_view kOldTail =
    "old bytes behind the end-of-file mark\r\n";

// The entry files as they lie on disk before a run: A to H written by hand
// with CR LF, I and J as the menu writes them, J with an old tail.
inline std::string standard_entry_file(const EntryText& entry) {
  if (entry.letter == "J") {
    return entry_form(entry.desc, entry.cmd) + std::string(kOldTail);
  }
  if (entry.letter == "I") {
    return entry_form(entry.desc, entry.cmd);
  }
  return crlf_lines(entry.desc, entry.cmd);
}

inline void write_standard_entries(const test_support::TempDir& dir) {
  for (const EntryText& entry : kEntries) {
    dir.write_file(entry.letter, standard_entry_file(entry));
  }
}

inline Files standard_files() {
  Files files;
  for (const EntryText& entry : kEntries) {
    files[std::string(entry.letter)] = standard_entry_file(entry);
  }
  return files;
}

// The names the loading opens, in order.
inline std::vector<std::string> loading_calls() {
  std::vector<std::string> calls;
  for (const EntryText& entry : kEntries) {
    calls.push_back("open " + std::string(entry.letter));
  }
  return calls;
}

// --- Hand-off batch file ---------------------------------------------------

inline std::string run_form(std::string_view cmd) {
  return padded_block(field(cmd) + "\r\nKORVA\r\n");
}

inline const std::string kHelpForm =
    padded_block("ECHO OFF\r\nCLS\r\nTYPE KORVA.HLP\r\nPAUSE\r\nKORVA\r\n");

inline const std::string kExitForm = padded_block(
    "ECHO Thank you for using  QEV  Tamberlin Menu\r\nECHO ON\r\n");

// --- Screen ---------------------------------------------------------------

// Row r of a screen text (0 to 24), without its '\n'.
inline std::string row_of(const std::string& screen, int r) {
  std::size_t start = 0;
  for (int i = 0; i < r; ++i) {
    start = screen.find('\n', start) + 1;
  }
  return screen.substr(start, screen.find('\n', start) - start);
}

// The rows of 10h (shown as "►") in column 2 of the entry rows.
inline std::vector<int> pointer_rows(const std::string& screen) {
  std::vector<int> rows;
  for (int r = 5; r <= 14; ++r) {
    if (row_of(screen, r).substr(2, 3) == "\u25BA") {
      rows.push_back(r);
    }
  }
  return rows;
}

}  // namespace korva::menu_testing
