// korva --run: one entry's command carried out without the menu, as F1 and
// "Y" carry it out. The operator's tools read the entry; the wrapper runs
// its command, through the shell or the batch interpreter's own words, as
// the round trip does.
#pragma once

#include <filesystem>

#include "host/held_directory.h"
#include "operator_tools/audit_log.h"
#include "wrapper/output.h"
#include "wrapper/program_runner.h"

namespace korva::wrapper {

// Carries out entry `letter`'s command as F1 and "Y" would, in `directory`
// (opened once: the entry is read and its command run there);
// the command's exit status, or 1 with a message when there is none to run.
// The run goes to `audit` when one is given.
int run_entry(const std::filesystem::path& directory, char letter,
              ProgramRunner& runner, Output errors,
              operator_tools::AuditLog* audit = nullptr);
// The same in the directory held, named `directory` in messages.
int run_entry(const host::HeldDirectory& where,
              const std::filesystem::path& directory, char letter,
              ProgramRunner& runner, Output errors,
              operator_tools::AuditLog* audit = nullptr);

}  // namespace korva::wrapper
