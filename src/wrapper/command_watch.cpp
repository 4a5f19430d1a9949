// The audit lines and the pause around an entry's command.
#include "wrapper/command_watch.h"

#include <string>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/outer_settings.h"

namespace korva::wrapper {

using operator_tools::EntryFile;
using operator_tools::is_idle_logout_of_sub_menu;
using operator_tools::signal_name;

char entry_letter_of(const std::vector<EntryFile>& entries,
                     std::string_view command_line) {
  const std::string_view wanted = without_trailing_blanks(command_line);
  for (const EntryFile& entry : entries) {
    // An entry with `stop` set is passed over even when its text matches. Both sides lose trailing
    // blanks, so "DIR  " finds an entry holding "DIR"; of two entries with the same command, the
    // earlier letter wins.
    if (!entry.stop && without_trailing_blanks(entry.command) == wanted) {
      return entry.letter;
    }
  }
  return '?';
}

bool pause_after_command(ProgramRunner& runner, int status) {
  if (status != 0) {
    runner.write_text("Exit status " + std::to_string(status) + "\n");
  }
  runner.write_text("Press any key to return to the menu");
  const bool has_key = runner.wait_for_key();
  // Written whether or not a key came, so that what follows starts on a line of its own.
  runner.write_text("\n");
  return has_key;
}

std::string ending_reason(const EndedBySignal& ended) {
  return "korva got " + signal_name(ended.number);
}

void CommandWatch::starting(std::string_view line) {
  if (audit_ != nullptr) {
    audit_->started(letter_, line);
  }
}

bool CommandWatch::ended(std::string_view /*line*/, int status) {
  // The operator walked away in a sub-menu: nobody is there to press a key.
  const bool is_sub_menu_idle =
      is_idle_logout_of_sub_menu(status, idle_seconds_);
  // The end line goes out before the pause, so the log does not wait for a key.
  if (audit_ != nullptr) {
    audit_->ended(status, is_sub_menu_idle ? "idle" : "");
  }
  if (is_sub_menu_idle) {
    return false;
  }
  // Without `pauses_` the batch file goes on at once, whatever the status; with it, a wait that
  // runs out returns false and ends the batch file.
  return !pauses_ || pause_after_command(runner_, status);
}

void CommandWatch::cut_short(std::string_view /*line*/,
                             const EndedBySignal& ended) {
  if (audit_ != nullptr) {
    audit_->cut_short(ended.command_status, ending_reason(ended));
  }
}

}  // namespace korva::wrapper
