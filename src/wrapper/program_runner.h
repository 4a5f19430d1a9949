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

#include "host/held_directory.h"

namespace korva::wrapper {

// What korva tells the menu through its environment.
struct MenuSettings {
  // Where the menu writes 0Z.BAT when not in its own directory: a directory
  // of this run of korva's own, which the menu is handed by descriptor;
  // none: the menu's own.
  const host::HeldDirectory* hand_off_directory = nullptr;
  // F3 and "=" do nothing: the user cannot change the entries.
  bool is_locked = false;
  // The menu ends as F7 does after this many seconds without a key at its
  // resting point; 0: never.
  int idle_seconds = 0;
  // Shown in the menu's prompt area until the first key (a run korva
  // refused); empty: nothing.
  std::string notice{};
  friend bool operator==(const MenuSettings&, const MenuSettings&) = default;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // Starts the menu program in `directory` (the directory held, whatever
  // has become of its name) and waits for it; its exit code.
  virtual int run_menu(const host::HeldDirectory& directory,
                       const MenuSettings& settings) = 0;
  // Runs `command_line` through /bin/sh -c in `directory` (held, as above)
  // as a job of its own, with the terminal in its normal mode and the standard
  // streams inherited; its exit status. The command gets korva's environment
  // with what set_command_variable gave.
  virtual int run_shell(std::string_view command_line,
                        const host::HeldDirectory& directory) = 0;
  // From now on, the commands get `name`=`value` in their environment, in
  // place of any `name` korva got (what a korva started by a command learns
  // of the menu that started it).
  virtual void set_command_variable(std::string_view name,
                                    std::string_view value) = 0;

  // Sends text to the terminal as it is.
  virtual void write_text(std::string_view text) = 0;
  // Clears the terminal and puts the cursor in the top left corner.
  virtual void clear_screen() = 0;
  // Waits for one key; goes on at once when there is no terminal to read.
  // False when the key wait limit passed first: the user has walked away.
  virtual bool wait_for_key() = 0;
  // From now on, every wait for a key goes on by itself after `seconds`
  // (a menu's idle time, so that an operator who walks away at a pause is
  // still logged out); 0: no limit.
  virtual void set_key_wait_limit(int seconds) = 0;

  // True when korva was started in the background of its terminal (with
  // "&"): the terminal belongs to another job, and the menu cannot have it.
  virtual bool is_background_job() const = 0;
  // Why the menu cannot be shown here (no terminal, or one that cannot
  // place the cursor), or nothing when it can. Looks without touching.
  virtual std::optional<std::string> terminal_problem() const = 0;
  // Why the menu could not open its files under korva's limit on open
  // files, or nothing when it can.
  virtual std::optional<std::string> descriptor_problem() const = 0;
};

// Thrown by the real runner when a signal sent to korva is to end it, once
// the child has ended and the terminal is back. Whoever holds something
// (the hand-off directory) lets it go on the way out; main then ends korva
// by the signal (PosixProgramRunner::end_by_signal).
struct EndedBySignal {
  explicit EndedBySignal(int signal_number,
                         std::optional<int> status = std::nullopt)
      : number(signal_number), command_status(status) {}
  int number;
  // The exit status of the command that was running, once it had ended;
  // nothing when none ran (or the menu did).
  std::optional<int> command_status;
};

// The real runner: children by posix_spawn (host/child_start). Each shell
// command is a job, as a job-control shell runs one: a process group of its
// own that is the terminal's foreground group while it runs, so that Ctrl-C
// and the quit key reach it and never whoever started korva. korva hands the
// terminal on only while its own group holds it. Ctrl-Z in a command stops
// korva as a whole where korva's starter has job control: "fg" brings the
// command back, "bg" lets it go on without the terminal, and korva stops again
// whenever it would need the terminal back before "fg". A login shell, a
// session leader and a korva with nothing above it with job control continue
// the command at once instead. Every ending signal (host/ending_signals.h) not
// ignored at the start is held back for as long as the runner lives and
// passed on to the child that runs; once the child has ended and the
// terminal is back in its normal mode, the runner throws EndedBySignal. One
// that reaches korva itself (Ctrl-C while it shows a file) ends it the same
// way after the text it was writing. A write of korva's own to a closed pipe
// fails, and never ends korva. Children get the signal actions and mask
// korva was started with.
class PosixProgramRunner final : public ProgramRunner {
 public:
  // `menu_program` is the menu's executable, or nothing when none was found;
  // then every start of the menu fails with a message that names
  // `places_searched`, and code 1. A login shell (its name starts with "-")
  // never stops itself for a stopped command.
  PosixProgramRunner(std::optional<std::filesystem::path> menu_program,
                     std::string places_searched, bool is_login_shell = false);
  ~PosixProgramRunner() override;
  PosixProgramRunner(const PosixProgramRunner&) = delete;
  PosixProgramRunner& operator=(const PosixProgramRunner&) = delete;

  int run_menu(const host::HeldDirectory& directory,
               const MenuSettings& settings) override;
  int run_shell(std::string_view command_line,
                const host::HeldDirectory& directory) override;
  void write_text(std::string_view text) override;
  void clear_screen() override;
  bool wait_for_key() override;
  void set_key_wait_limit(int seconds) override;
  void set_command_variable(std::string_view name,
                            std::string_view value) override;
  bool is_background_job() const override;

  // Lets the signal of an EndedBySignal end korva, as it would have at once.
  [[noreturn]] static void end_by_signal(int number);
  std::optional<std::string> terminal_problem() const override;
  std::optional<std::string> descriptor_problem() const override;

 private:
  // Puts the terminal back into the mode it had when korva started, in case
  // a child left it in raw mode.
  void restore_terminal_mode();
  // Starts `arguments` in `directory`, waits for it and gives its status;
  // with `is_job`, in a process group of its own. `environment` replaces
  // korva's own when given; `kept` is a descriptor the program keeps, or -1.
  int run_and_wait(const std::vector<std::string>& arguments,
                   const host::HeldDirectory& directory, bool is_job,
                   const std::vector<std::string>* environment, int kept = -1);

  struct Host;

  int key_wait_limit_seconds_ = 0;

  std::optional<std::filesystem::path> menu_program_;
  std::string places_searched_;
  std::unique_ptr<Host> host_;
};

}  // namespace korva::wrapper
