// A runner for tests: starts nothing, and writes everything it is asked to
// do into one transcript. The menu is a function the test gives.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "hand_off/shown_table.h"
#include "wrapper/program_runner.h"

namespace korva::wrapper {

// The transcript holds the text written, as it is, with the other actions
// between braces: "{menu}", "{sh ls -l}", "{cls}", "{key}".
class RecordingRunner final : public ProgramRunner {
 public:
  // What a start of the menu does: typically writes a 0Z.BAT into the
  // directory it is given (the name of the hand-off directory, which is the
  // menu's own unless korva hands it another) and returns an exit code. Without
  // one the menu exits 255.
  std::function<int(const std::filesystem::path& hand_off_directory)> menu;
  // The exit status of each shell command; 0 without one.
  std::function<int(std::string_view command_line)> shell;
  // What a locked menu says it showed at each start (nothing: it says
  // nothing); without it, a locked menu's own table: the entries as the
  // menu directory held them at the start, and as the entry selected the
  // one whose file holds the Run form's command when the menu has ended
  // (else the first whose table does; else A). Written where the menu
  // writes it, beside 0Z.BAT, by a locked menu and by one with an idle time.
  std::function<std::optional<hand_off::ShownTable>()> shown;
  // Every start of the menu says that it was left by its idle time, where
  // it tells korva how it was left at all (locked, or with an idle time).
  bool is_left_idle = false;
  // What terminal_problem() answers; nothing: a terminal fit for the menu.
  std::optional<std::string> no_terminal;

  // What is_background_job answers.
  bool is_background = false;
  // Every wait for a key under a limit ends at the limit, without a key.
  bool nobody_answers = false;
  // What set_command_variable gave, by name.
  const std::map<std::string, std::string>& command_variables() const {
    return command_variables_;
  }

  const std::string& transcript() const { return transcript_; }
  int menu_starts() const { return menu_starts_; }
  // What the last start of the menu was told.
  const MenuSettings& menu_settings() const { return menu_settings_; }

  int run_menu(const host::HeldDirectory& directory,
               const MenuSettings& settings) override;
  int run_shell(std::string_view command_line,
                const host::HeldDirectory& directory) override;
  void write_text(std::string_view text) override;
  void clear_screen() override;
  // "{key}", or "{key <=N s}" under a key wait limit of N seconds
  // ("{key <=N s: none}" where nobody answers).
  bool wait_for_key() override;
  void set_command_variable(std::string_view name,
                            std::string_view value) override;
  void set_key_wait_limit(int seconds) override {
    key_wait_limit_seconds_ = seconds;
  }
  bool is_background_job() const override { return is_background; }
  std::optional<std::string> terminal_problem() const override {
    return no_terminal;
  }
  std::optional<std::string> descriptor_problem() const override {
    return std::nullopt;
  }

 private:
  std::string transcript_;
  MenuSettings menu_settings_;
  int menu_starts_ = 0;
  int key_wait_limit_seconds_ = 0;
  std::map<std::string, std::string> command_variables_;
};

}  // namespace korva::wrapper
