// The recording runner's transcript.
#include "support/recording_runner.h"

#include <string>

namespace korva::wrapper {

int RecordingRunner::run_menu(const host::HeldDirectory& directory,
                              const MenuSettings& settings) {
  transcript_ += "{menu}";
  ++menu_starts_;
  menu_settings_ = settings;
  if (!menu) {
    return 255;
  }
  return menu(settings.hand_off_directory != nullptr
                  ? settings.hand_off_directory->name()
                  : directory.name());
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
