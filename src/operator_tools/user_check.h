// The menu as one user meets it, for korva --check: what that user cannot
// reach or read (the menu would not start, or would stop), what that user or
// anybody but root could change in it, and in a menu locked for that user
// the entries that lead to a shell. Decided from owners and modes, so root
// can judge a menu for an operator.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "operator_tools/entry_reader.h"
#include "operator_tools/user_access.h"

namespace korva::operator_tools {

struct AccessFinding {
  bool is_fault = false;  // the menu would not start or would stop
  std::string text;       // the path first, then what and what to do
};

// "mode 0640, owner root, group adm".
std::string described(const FileOwnership& file);

// Everybody but root who may write `file`, in words ("operator, the group
// staff and anybody"), `user` first where `user` may; empty when nobody.
std::string writers_of(const FileOwnership& file, const UserIds& user);

// What `user` meets in the menu in `directory` (its full name), whose entry
// files read as `entries`. `can_reach_log` says whether a system log daemon
// listens. A menu started from a locked one (`is_started_locked`, a
// sub-menu) is locked too. Where `is_locked` is given, it is set to
// whether the menu is locked for `user`.
std::vector<AccessFinding> check_menu_access(
    const std::filesystem::path& directory, const UserIds& user,
    const std::vector<EntryFile>& entries, bool can_reach_log,
    bool is_started_locked = false, bool* is_locked = nullptr);

}  // namespace korva::operator_tools
