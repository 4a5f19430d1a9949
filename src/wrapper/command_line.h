// The command line of korva: what the user asked for, or why it makes no
// sense. Looks at no file; the caller checks the directory.
#pragma once

#include <span>
#include <string>

#include "wrapper/problem.h"

namespace korva::wrapper {

enum class Action {
  kRun,
  kInit,
  kList,
  kCheck,
  kRunEntry,
  kSetEntry,
  kRefuseCommand,  // -c COMMAND, as a login shell is asked by ssh or su
  kHelp,
  kVersion,
  kUsageError,
};

struct CommandLine {
  Action action = Action::kRun;
  std::string directory;      // empty means "." except for kInit
  Problem problem;            // kUsageError: what is wrong with it
  char letter = 0;            // kRunEntry, kSetEntry: 'A' to 'J'
  std::string description;    // kSetEntry: as given, in UTF-8
  std::string command;        // kSetEntry: as given, in UTF-8
  std::string user;           // kCheck: --user NAME; empty: who runs korva
  bool is_null_form = false;  // kList: --null
  bool is_cp437 = false;      // kList: --cp437, with --null
  bool is_locked = false;     // kRun: --locked
  bool pauses = false;        // kRun: --pause
  bool is_blank = false;      // kInit: --blank
};

CommandLine parse_command_line(std::span<const std::string> arguments);

// The text of --help.
std::string usage_text();

}  // namespace korva::wrapper
