// The command line of korva: what the user asked for, or why it makes no
// sense. Looks at no file; the caller checks the directory.
#pragma once

#include <span>
#include <string>

namespace korva::wrapper {

enum class Action { kRun, kInit, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;
  std::string directory;   // kRun, kInit; empty for kRun means "."
  std::string error;       // kUsageError: the message, without "korva: "
  bool is_locked = false;  // kRun: --locked
};

CommandLine parse_command_line(std::span<const std::string> arguments);

// The text of --help.
std::string usage_text();

}  // namespace korva::wrapper
