// korva's commands on the entry files without the screen: --list, --check
// and what --run reads before the wrapper carries the command out, the
// "no menu" refusal, and the line that names the entry file after the menu
// has stopped on one. All read through the entry reader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/held_directory.h"
#include "operator_tools/entry_reader.h"
#include "operator_tools/output.h"
#include "operator_tools/problem.h"
#include "operator_tools/user_access.h"

namespace korva::operator_tools {

// The directory as the prompt and korva's messages show it: absolute,
// without "." or "..", its links resolved where it exists.
std::filesystem::path full_name(const std::filesystem::path& directory);

// How --list writes the entries.
enum class ListForm {
  kScreen,  // one line each, as the menu's table row shows it
  // Letter, description, command, each ended by a NUL byte, without
  // trailing blanks: the texts in UTF-8 as the screen shows them, so that
  // --set takes them back.
  kNull,
  // As kNull, the texts' bytes as the entry files hold them (code page 437).
  kNullCp437,
};

// The ten entries of `directory`. 0; 1 with a message on `errors` when the
// menu would not start there.
int list_entries(const std::filesystem::path& directory, ListForm form,
                 Output out, Output errors);

// Every entry file of `directory` against the menu's reading rules, and the
// menu as `user` meets it (korva --check --user), then the same for each
// sub-menu an entry opens, one line per finding on `out`; with
// `is_account_checked`, also the account of `user` (its shell, home, keys,
// and what sshd allows it). 1 when a finding would stop the menu or keep
// it from starting for `user`, or is a program anybody but root can
// change, 0 otherwise.
int check_entries(const std::filesystem::path& directory, const UserIds& user,
                  Output out, Output errors, bool is_account_checked = false);

// What is wrong with entry file `entry` of `directory` that stops the menu,
// and what to do.
std::string fault_text(const std::filesystem::path& directory,
                       const EntryFile& entry);

// The command that tells more of the entry files of `directory`, as a
// message shows it: korva --check and the directory as a shell word.
std::string check_command(const std::filesystem::path& directory);

// Why korva does not start the menu in a directory where none of A to J
// holds a byte, or nothing when it holds a menu.
std::optional<Problem> no_menu_problem(const std::filesystem::path& directory);
// The same for the entry files `entries` read from `directory`.
std::optional<Problem> no_menu_problem(const std::filesystem::path& directory,
                                       const std::vector<EntryFile>& entries);
// The same for `directory` open at `directory_fd`, judged by what bears
// each name and its size alone: the bytes are left for the menu to read.
std::optional<Problem> no_menu_problem(const std::filesystem::path& directory,
                                       int directory_fd);

// After the menu has stopped: the problem naming the first entry file at
// fault in the directory held (named `directory`) and the command that
// tells more, or nothing when every file reads well.
std::optional<Problem> stop_diagnosis(const host::HeldDirectory& held,
                                      const std::filesystem::path& directory);

// After the menu has stopped, where no entry file explains it: the problem
// naming the files that the menu refuses to write (a symbolic link, or a
// file that other names share), among the entry files of `directory` when
// `may_change_entries`, and the 0Z.BAT of `hand_off_directory`; nothing
// when there is none.
std::optional<Problem> refused_write_diagnosis(
    const host::HeldDirectory& directory,
    const host::HeldDirectory& hand_off_directory, bool may_change_entries);

}  // namespace korva::operator_tools
