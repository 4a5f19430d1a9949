// Who may write what the entries of a locked menu run: the program each
// entry starts (found on the PATH a login gives, or beside the entries),
// the script a shell or an interpreter is given, the interpreter a script
// names on its #! line, and every directory on their way. The judging is
// pure; check_started_programs reads the host. What a script does is not
// looked into.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operator_tools/entry_reader.h"
#include "operator_tools/user_access.h"
#include "operator_tools/user_check.h"

namespace korva::operator_tools {

// The PATH that a login gives an account: ENV_PATH of /etc/login.defs
// (`login_defs`, its text), else login's own default.
std::string login_path(std::string_view login_defs);

// The interpreter that a script's first line names ("#!/bin/sh -e" gives
// "/bin/sh"), or nothing.
std::optional<std::string> script_interpreter(std::string_view first_line);

// One file on the way to a program: each directory from the root down,
// then the program itself.
struct WayStep {
  std::string path;
  FileOwnership status;
};

// The faults for a program that entry `letter` (shown as `entry`) runs, at
// `program`, reached by `way`: the program or a directory on its way that
// `user`, or anybody but root, can write.
std::vector<AccessFinding> judge_started_program(
    const std::string& entry, char letter, const std::string& program,
    const std::vector<WayStep>& way, const UserIds& user);

// The findings for every program and script that the entries of `menu`
// start, each file judged once.
std::vector<AccessFinding> check_started_programs(
    const std::filesystem::path& menu, const std::vector<EntryFile>& entries,
    const UserIds& user);

}  // namespace korva::operator_tools
