// libFuzzer target for loading the ten entries: arbitrary bytes as the entry
// files A to J, then the menu started on them and ended with F7. The input is
// cut at each FEh byte: the pieces are files A, B, ... in turn, and a letter
// with no piece has no file. Checks that loading never crashes, that the run
// ends (a scripted console cannot hang), and that a run ending well has
// written the hand-off file. The entry-reading rules korva uses are read on
// the same disk first, and must agree with the menu: the first entry they
// say stops the menu is the report it ends with, and where none does, each
// entry's row shows what they read.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hand_off/entry_reading.h"
#include "menu/run_menu.h"
#include "pc/control_bytes.h"
#include "pc/text_screen.h"
#include "support/memory_disk.h"
#include "support/scripted_console.h"

namespace {

using korva::hand_off::EntryFile;

constexpr int kFirstEntryRow = 5;  // the row of entry A

// The message of the report that ended the menu, or nothing.
std::optional<std::string> report(const std::vector<korva::pc::Byte>& out) {
  const std::string output(out.begin(), out.end());
  // After a blank line: an entry's text, which holds no CR, cannot fake it.
  const std::string lead = "\r\n\r\nRuntime error: ";
  const std::size_t start = output.find(lead);
  if (start == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t from = start + lead.size();
  return output.substr(from, output.find('\r', from) - from);
}

// The letter and pointer columns aside, an entry's row: its description and
// command, each 36 glyphs, between blanks and a bar.
std::string row_tail(const EntryFile& entry) {
  return korva::hand_off::as_shown(entry.description) + " | " +
         korva::hand_off::as_shown(entry.command) + " ";
}

// A backspace in a field moves the screen's cursor back as the menu writes
// the row: that is the console's doing, not the reading's, and the row then
// shows less than the bytes read.
bool moves_the_cursor(const EntryFile& entry) {
  return (entry.description + entry.command)
             .find(static_cast<char>(korva::pc::kBackspace)) !=
         std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  korva::pc::MemoryDisk disk;
  char letter = 'A';
  std::vector<korva::pc::Byte> piece;
  for (std::size_t at = 0; at <= size && letter <= 'J'; ++at) {
    if (at == size || data[at] == 0xFE) {
      disk.files[std::string(1, letter++)] = piece;
      piece.clear();
    } else {
      piece.push_back(data[at]);
    }
  }
  // The reading rules only look: they run first, on the disk as it is.
  std::vector<EntryFile> read;
  for (const char entry_letter : korva::hand_off::kEntryLetters) {
    read.push_back(korva::hand_off::read_entry_file(disk, entry_letter));
  }
  korva::pc::ScriptedConsole console("F7");
  std::optional<std::string>
      first_screen_rows[korva::hand_off::kEntryLetters.size()];
  console.on_wait([&] {
    if (first_screen_rows[0]) {
      return;
    }
    for (std::size_t n = 0; n < read.size(); ++n) {
      first_screen_rows[n] = korva::pc::row_text(
          console.screen(), kFirstEntryRow + static_cast<int>(n));
    }
  });
  const int exit_code = korva::menu::run_menu(console, disk);
  if (exit_code == 0 && !disk.files.contains("0Z.BAT")) {
    std::abort();  // F7 ends the menu only after writing the hand-off file
  }
  const std::optional<std::string> stopped = report(console.output());
  for (const EntryFile& entry : read) {
    if (entry.stop) {
      if (stopped != korva::hand_off::run_time_error_message(*entry.stop)) {
        std::abort();  // the menu stops on another report, or on none
      }
      return 0;
    }
  }
  if (stopped) {
    std::abort();  // the menu stops where the rules read every entry
  }
  for (std::size_t n = 0; n < read.size(); ++n) {
    if (moves_the_cursor(read[n])) {
      continue;
    }
    if (!first_screen_rows[n] ||
        !first_screen_rows[n]->ends_with(row_tail(read[n]))) {
      std::abort();  // the menu shows the entry otherwise
    }
  }
  return 0;
}
