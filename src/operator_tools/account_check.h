// The account behind korva --check --user: what its login shell, its home,
// its keys and sshd let it do around the menu. Judged by pure functions
// from facts that account_facts reads from the host, so that the tests give
// the facts as tables. Hints, not a proof: sshd's answer is taken as sshd
// gives it, and access control lists are not read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operator_tools/user_access.h"
#include "operator_tools/user_check.h"

namespace korva::operator_tools {

// A file on the account's way, and who owns it.
struct FileFacts {
  std::string path;
  FileOwnership status;
};

struct AccountFacts {
  UserIds user;
  std::string shell;            // as the user database holds it
  bool is_korva_shell = false;  // the login shell is korva
  std::string home;
  bool is_home_the_menu = false;  // the home is the menu being checked
  std::optional<FileOwnership> home_status;
  std::optional<FileOwnership> ssh_directory;  // HOME/.ssh
  std::vector<std::string> home_sharers;       // others of the same home
  bool is_shell_listed = false;                // /etc/shells lists the shell
  std::string korva_path;  // for the advice: the korva to give as shell
};

// What sshd -T says it allows the account, as "keyword value" lines (the
// keywords in lower case), and the key files those lines name, read.
struct SshdFacts {
  bool is_installed = false;
  std::optional<std::string> settings;  // nothing where sshd -T failed
  std::string failure;                  // its words, where it failed
  std::vector<FileFacts> key_files;     // with the directories on their way
};

// True when the shell's name says it lets nobody log in.
bool is_no_login_shell(std::string_view shell);

// True when the text of /etc/shells lists `shell`, as su and chsh read it.
bool lists_shell(std::string_view shells_text, std::string_view shell);

// The value of `keyword` in sshd -T's answer, or nothing; every value of a
// keyword that comes back more than once (subsystem), in order.
std::vector<std::string> sshd_values(std::string_view settings,
                                     std::string_view keyword);

// The files that sshd's AuthorizedKeysFile names for the account, with %u,
// %h, %U and %% filled in and a relative name taken from the home.
std::vector<std::string> authorized_keys_files(std::string_view settings,
                                               const AccountFacts& account);

// The login shell, the home and /etc/shells, for an account whose menu is
// locked for it (`is_locked`): one meant to use the menu and nothing else.
std::vector<AccessFinding> judge_account(const AccountFacts& account,
                                         const std::string& menu,
                                         bool is_locked);

// What sshd lets a login account (its shell korva) do beside the menu.
std::vector<AccessFinding> judge_sshd(const AccountFacts& account,
                                      const SshdFacts& sshd);

}  // namespace korva::operator_tools
