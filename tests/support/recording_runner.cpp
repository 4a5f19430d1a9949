// The recording runner's transcript.
#include "support/recording_runner.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "operator_tools/entry_reader.h"

namespace korva::wrapper {

using operator_tools::EntryFile;
using operator_tools::read_entry_files;

namespace {

namespace fs = std::filesystem;

// The command's field of the Run form in `hand_off`'s 0Z.BAT.
std::string run_form_command(const fs::path& hand_off) {
  std::ifstream batch(hand_off / hand_off::kBatchFileName, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(batch), {}};
  const hand_off::RunFormReading reading = hand_off::read_run_form(bytes);
  return reading.command_field.value_or(hand_off::field(reading.command_line));
}

char selected_entry(const hand_off::ShownTable& table,
                    const std::vector<EntryFile>& now,
                    const std::string& command) {
  for (const EntryFile& entry : now) {
    if (entry.command == command) {
      return entry.letter;
    }
  }
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    if (table.entries[i].command == command) {
      return hand_off::kEntryLetters[i];
    }
  }
  return 'A';
}

}  // namespace

int RecordingRunner::run_menu(const host::HeldDirectory& directory,
                              const MenuSettings& settings) {
  transcript_ += "{menu}";
  ++menu_starts_;
  menu_settings_ = settings;
  if (!menu) {
    return 255;
  }
  const fs::path hand_off = settings.hand_off_directory != nullptr
                                ? settings.hand_off_directory->name()
                                : directory.name();
  hand_off::ShownTable table;
  const std::vector<EntryFile> loaded = read_entry_files(directory);
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    table.entries[i] = {loaded[i].description, loaded[i].command};
  }
  const int exit_code = menu(hand_off);
  if (!settings.is_locked && settings.idle_seconds == 0) {
    return exit_code;
  }
  std::optional<hand_off::ShownTable> told = table;
  if (shown) {
    told = shown();
  } else {
    told->selected = selected_entry(table, read_entry_files(directory),
                                    run_form_command(hand_off));
    told->is_left_idle = is_left_idle;
  }
  if (told) {
    std::ofstream(hand_off / hand_off::kShownTableFileName, std::ios::binary)
        << hand_off::shown_table_bytes(*told);
  }
  return exit_code;
}

int RecordingRunner::run_shell(std::string_view command_line,
                               const host::HeldDirectory&) {
  transcript_ += "{sh ";
  transcript_ += command_line;
  transcript_ += "}";
  return shell ? shell(command_line) : 0;
}

void RecordingRunner::write_text(std::string_view text) { transcript_ += text; }

void RecordingRunner::clear_screen() { transcript_ += "{cls}"; }

bool RecordingRunner::wait_for_key() {
  const bool has_key = key_wait_limit_seconds_ == 0 || !nobody_answers;
  transcript_ += key_wait_limit_seconds_ > 0
                     ? "{key <=" + std::to_string(key_wait_limit_seconds_) +
                           " s" + (has_key ? "" : ": none") + "}"
                     : std::string("{key}");
  return has_key;
}

void RecordingRunner::set_command_variable(std::string_view name,
                                           std::string_view value) {
  command_variables_[std::string(name)] = std::string(value);
}

}  // namespace korva::wrapper
