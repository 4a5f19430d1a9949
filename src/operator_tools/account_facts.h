// The host's side of the account check: the user database, the home and
// its .ssh, /etc/shells, and sshd's own answer (sshd -T) for the account.
// The judging is account_check's.
#pragma once

#include <filesystem>
#include <vector>

#include "operator_tools/account_check.h"

namespace korva::operator_tools {

// The facts of `user`'s account, for the menu in `menu` (its full name).
AccountFacts read_account_facts(const UserIds& user,
                                const std::filesystem::path& menu);

// What sshd, where it is installed, says it allows the account, and the
// key files it names.
SshdFacts read_sshd_facts(const AccountFacts& account);

// The menu korva opens when it is given no directory: the home of the
// account that runs it where the account's login shell is korva (su
// without "-" keeps the caller's directory, which could hold a menu of the
// caller's making), else the current directory.
std::filesystem::path menu_without_directory();

// Both judged: the findings of the account of `user`, whose menu in `menu`
// is locked for it or not.
std::vector<AccessFinding> check_account(const UserIds& user,
                                         const std::filesystem::path& menu,
                                         bool is_locked);

}  // namespace korva::operator_tools
