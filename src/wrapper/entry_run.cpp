// --run: the entry read through the operator's tools in the one directory
// held, then its line given to the shell or to the batch interpreter's own
// words, between the audit log's start and end lines.
#include "wrapper/entry_run.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "operator_tools/entry_commands.h"
#include "operator_tools/entry_reader.h"
#include "terminal/visible_text.h"
#include "wrapper/batch.h"
#include "wrapper/command_watch.h"
#include "wrapper/problem.h"

namespace korva::wrapper {

using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

constexpr char kNul = '\0';
using hand_off::kExitFailure;
using operator_tools::AuditLog;
using operator_tools::check_command;
using operator_tools::EntryFile;
using operator_tools::fault_text;
using operator_tools::full_name;
using operator_tools::no_menu_problem;
using operator_tools::read_entry_files;

}  // namespace

int run_entry(const fs::path& directory, char letter, ProgramRunner& runner,
              Output errors, AuditLog* audit) {
  // The entry is read, and its command run, in the one directory opened.
  const host::OrSystemError<host::HeldDirectory> where =
      host::HeldDirectory::open(full_name(directory));
  if (const auto* failure = std::get_if<host::SystemError>(&where)) {
    report(errors, "cannot open the directory " + shown_name(directory) + ": " +
                       std::strerror(failure->error));
    return kExitFailure;
  }
  return run_entry(std::get<host::HeldDirectory>(where), directory, letter,
                   runner, errors, audit);
}

int run_entry(const host::HeldDirectory& where, const fs::path& directory,
              char letter, ProgramRunner& runner, Output errors,
              AuditLog* audit) {
  const std::vector<EntryFile> entries = read_entry_files(where);
  if (const auto problem = no_menu_problem(directory, entries)) {
    report(errors, *problem);
    return kExitFailure;
  }
  const EntryFile& entry = entries[hand_off::kEntryLetters.find(letter)];
  if (entry.stop) {
    report(errors, fault_text(directory, entry));
    report(errors, check_command(directory) + " tells more");
    return kExitFailure;
  }
  const std::string_view command = without_trailing_blanks(entry.command);
  if (command.empty()) {
    report(errors, "entry " + std::string(1, letter) + " of " +
                       shown_name(directory) +
                       " has no command; nothing was run");
    return kExitFailure;
  }
  if (command.find(kNul) != std::string_view::npos) {
    report(errors,
           "the command of entry " + std::string(1, letter) + " of " +
               shown_name(directory) +
               " holds a NUL byte, which would cut it short; nothing was run");
    return kExitFailure;
  }
  // The line goes where F1 sends it: to the shell, or to the interpreter's
  // own words (ECHO, TYPE, ...), which have no exit status of their own.
  if (audit != nullptr) {
    audit->started(letter, command);
  }
  int status = 0;
  const BatchLine line = parse_batch_line(command);
  try {
    if (line.command == BatchCommand::kShell) {
      status = runner.run_shell(line.argument, where);
    } else {
      const BatchSource source{errors, "entry " + std::string(1, letter)};
      run_batch(command, where, runner, source, /*is_echo_on=*/false);
    }
  } catch (const EndedBySignal& ended) {
    if (audit != nullptr) {
      audit->cut_short(ended.command_status, ending_reason(ended));
    }
    throw;
  }
  if (audit != nullptr) {
    audit->ended(status);
  }
  return status;
}

}  // namespace korva::wrapper
