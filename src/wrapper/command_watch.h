// What korva does around the command of an entry that F1 runs: the audit
// log's start and end lines, and the pause after the command. The batch
// interpreter tells it of the command; the wrapper decides whether a batch
// file is the Run form at all (hand_off::read_run_form).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operator_tools/audit_log.h"
#include "operator_tools/entry_reader.h"
#include "wrapper/batch.h"
#include "wrapper/program_runner.h"

namespace korva::wrapper {

// The letter of the first entry whose command is `command_line` (trailing
// blanks aside); '?' when no entry holds it.
char entry_letter_of(const std::vector<operator_tools::EntryFile>& entries,
                     std::string_view command_line);

// Shows "Exit status N" for a status other than 0, then waits for a key;
// false when the wait passed its limit without one.
bool pause_after_command(ProgramRunner& runner, int status);

// What the end line says of korva's own end by `ended`.
std::string ending_reason(const EndedBySignal& ended);

class CommandWatch final : public LineWatch {
 public:
  // `audit` may be null: no audit log. `letter` is the entry's.
  // `idle_seconds` is the menu's idle time (0: none): with one, a command
  // that ends with kIdleLogoutStatus (a sub-menu left idle) ends the batch
  // file as a wait nobody answered does, without the pause.
  CommandWatch(ProgramRunner& runner, operator_tools::AuditLog* audit,
               char letter, bool pauses, int idle_seconds)
      : runner_(runner),
        audit_(audit),
        letter_(letter),
        pauses_(pauses),
        idle_seconds_(idle_seconds) {}

  void starting(std::string_view line) override;
  bool ended(std::string_view line, int status) override;
  void cut_short(std::string_view line, const EndedBySignal& ended) override;

 private:
  ProgramRunner& runner_;
  operator_tools::AuditLog* audit_;
  char letter_;
  bool pauses_;
  int idle_seconds_;
};

}  // namespace korva::wrapper
