// What the wrapper needs of the host: start the menu program, run a command
// line through the shell, and the few terminal actions of the batch commands.
// The interpreter and the wrapper loop see only this interface.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::wrapper {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // Starts the menu program in `directory` and waits for it; its exit code.
  virtual int run_menu(const std::filesystem::path& directory) = 0;
  // Runs `command_line` through /bin/sh -c in `directory`, with the terminal
  // in its normal mode and the standard streams inherited; its exit status.
  virtual int run_shell(std::string_view command_line,
                        const std::filesystem::path& directory) = 0;

  // Sends text to the terminal as it is.
  virtual void write_text(std::string_view text) = 0;
  // Clears the terminal and puts the cursor in the top left corner.
  virtual void clear_screen() = 0;
  // Waits for one key; goes on at once when there is no terminal to read.
  virtual void wait_for_key() = 0;
};

// The real runner: fork and exec, with SIGINT and SIGQUIT ignored in this
// process while a child runs, so that Ctrl-C stops the child only. SIGTERM
// or SIGHUP sent to korva meanwhile is passed on to the child; once the
// child has ended and the terminal is back in its normal mode, korva ends
// by that signal.
class PosixProgramRunner final : public ProgramRunner {
 public:
  // `menu_program` is the menu's executable, or nothing when none was found;
  // then every start of the menu fails with a message that names
  // `places_searched`, and code 127.
  PosixProgramRunner(std::optional<std::filesystem::path> menu_program,
                     std::string places_searched);
  ~PosixProgramRunner() override;
  PosixProgramRunner(const PosixProgramRunner&) = delete;
  PosixProgramRunner& operator=(const PosixProgramRunner&) = delete;

  int run_menu(const std::filesystem::path& directory) override;
  int run_shell(std::string_view command_line,
                const std::filesystem::path& directory) override;
  void write_text(std::string_view text) override;
  void clear_screen() override;
  void wait_for_key() override;

 private:
  // Puts the terminal back into the mode it had when korva started, in case
  // a child left it in raw mode.
  void restore_terminal_mode();
  // Starts `arguments` in `directory`, waits for it and gives its status.
  int run_and_wait(const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory);

  struct TerminalMode;

  std::optional<std::filesystem::path> menu_program_;
  std::string places_searched_;
  std::unique_ptr<TerminalMode> normal_mode_;  // null without a terminal
};

}  // namespace korva::wrapper
