// korva --check --user's look at the account: its login shell, its home and
// .ssh, /etc/shells, and what sshd -T says it allows, judged from facts
// given as tables.
#include "operator_tools/account_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace korva::operator_tools {
namespace {

// What each finding says, in order: a part of its text.
void expect_findings(const std::vector<AccessFinding>& findings,
                     const std::vector<std::string>& texts) {
  // The texts are joined before the first assertion so that a failure prints the whole list, not
  // only the finding that differs.
  std::string shown;
  for (const AccessFinding& finding : findings) {
    shown += finding.text + "\n";
  }
  // ASSERT, because the loop below uses one index for both lists and would read past the end of
  // texts if there were more findings than texts. It returns from this helper only, so the
  // caller's table goes on with its next case.
  ASSERT_EQ(findings.size(), texts.size()) << shown;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    // Each finding the tables expect is a warning; one raised to a fault fails here even when its
    // text still matches.
    EXPECT_FALSE(findings[i].is_fault) << shown;
    // A substring is enough, so a table may give the telling part alone: the texts that end in
    // "owner " leave what follows unchecked.
    EXPECT_NE(findings[i].text.find(texts[i]), std::string::npos) << shown;
  }
}

// An operator as the recipe makes one: korva as shell, the menu as home,
// both root's.
AccountFacts operator_account() {
  AccountFacts account;
  // The name and the number 1001 come back in the expectations: %u in a key file path turns into
  // op1, %U into 1001.
  account.user = {"op1", 1001, 1001, {1001}};
  account.shell = "/usr/bin/korva";
  // The flag stands apart from the path in shell. A test that changes the login shell has to set
  // both, or the facts contradict each other.
  account.is_korva_shell = true;
  account.home = "/srv/operators";
  account.is_home_the_menu = true;
  // Owner 0 with mode 0755 gives group and others no write bit, so op1 (1001) cannot write the
  // home and this base account draws no warning. Each case below changes only what it is about.
  account.home_status = FileOwnership{0, 0, S_IFDIR | 0755};
  account.korva_path = "/usr/bin/korva";
  return account;
}

TEST(AccountCheck, ReadsShellsAndSshdsAnswer) {
  // The korva line has a blank on either side, so the path is found only if the line is trimmed
  // before it is compared.
  const std::string shells = "# /etc/shells\n/bin/sh\n /usr/bin/korva \n";
  EXPECT_TRUE(lists_shell(shells, "/usr/bin/korva"));
  EXPECT_TRUE(lists_shell(shells, "/bin/sh"));
  // /bin/korva is the tail of /usr/bin/korva: a search inside the line would find it, a comparison
  // of the whole line does not.
  EXPECT_FALSE(lists_shell(shells, "/bin/korva"));
  EXPECT_FALSE(lists_shell("#/usr/bin/korva\n", "/usr/bin/korva"));

  EXPECT_TRUE(is_no_login_shell("/usr/sbin/nologin"));
  EXPECT_TRUE(is_no_login_shell("/bin/false"));
  EXPECT_TRUE(is_no_login_shell(""));
  EXPECT_FALSE(is_no_login_shell("/bin/bash"));

  // The last line has no newline at its end, and its value must still be read.
  const std::string settings =
      "port 22\npermittunnel no\nsubsystem sftp /usr/lib/openssh/sftp-server\n"
      "subsystem backup internal-sftp -d /srv\npermittty yes";
  EXPECT_EQ(sshd_values(settings, "permittty"),
            std::vector<std::string>{"yes"});
  // A keyword that occurs twice gives one value per line, in the order of the text, and each value
  // keeps its inner blanks as a single string.
  EXPECT_EQ(sshd_values(settings, "subsystem"),
            (std::vector<std::string>{"sftp /usr/lib/openssh/sftp-server",
                                      "backup internal-sftp -d /srv"}));
  // "permit" begins both permittunnel and permittty, so this fails if keywords are matched by
  // their beginning.
  EXPECT_TRUE(sshd_values(settings, "permit").empty());

  const AccountFacts account = operator_account();
  struct Case {
    std::string value;
    std::vector<std::string> files;
  };
  // %u is the user's name, %U the number, %h the home and %% a percent sign. A path that is still
  // relative after that goes under the home, so the lone %% ends as /srv/operators/%. The value
  // none yields no file at all.
  const Case kCases[] = {
      {".ssh/authorized_keys .ssh/authorized_keys2",
       {"/srv/operators/.ssh/authorized_keys",
        "/srv/operators/.ssh/authorized_keys2"}},
      {"/etc/ssh/authorized_keys/%u", {"/etc/ssh/authorized_keys/op1"}},
      {"%h/keys /var/keys/%U %%",
       {"/srv/operators/keys", "/var/keys/1001", "/srv/operators/%"}},
      {"none", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(
        authorized_keys_files("authorizedkeysfile " + c.value + "\n", account),
        c.files);
  }
}

TEST(AccountCheck, TheLoginShellTheHomeAndEtcShells) {
  struct Case {
    std::string name;
    AccountFacts account;
    bool is_locked;
    std::vector<std::string> texts;
  };
  AccountFacts as_recipe = operator_account();
  AccountFacts bash_user = operator_account();
  // Only the shell changes; the home is still the menu, so a finding here can come from the shell
  // alone.
  bash_user.shell = "/bin/bash";
  bash_user.is_korva_shell = false;
  // Copied from bash_user, so is_korva_shell is false here too; the path alone tells an account
  // that cannot log in from one with another shell.
  AccountFacts no_login = bash_user;
  no_login.shell = "/usr/sbin/nologin";
  AccountFacts other_home = operator_account();
  other_home.home = "/home/op1";
  other_home.is_home_the_menu = false;
  // The mode is the same 0755 as in the recipe. The new owner makes the difference: 1001 now holds
  // the owner's write bit, which adds a second warning to the one about the other menu.
  other_home.home_status = FileOwnership{1001, 1001, S_IFDIR | 0755};
  AccountFacts own_ssh = operator_account();
  // The base account leaves ssh_directory unset. Here the home stays root's, so the one warning
  // names .ssh and not the home.
  own_ssh.ssh_directory = FileOwnership{1001, 1001, S_IFDIR | 0700};
  AccountFacts listed = operator_account();
  listed.is_shell_listed = true;
  // bash_user stands here twice: with a locked menu its shell is a way round the lock and draws a
  // warning, with an unlocked one it draws none.
  const Case kCases[] = {
      {"as the recipe makes it", as_recipe, true, {}},
      {"bash as the login shell, the menu locked",
       bash_user,
       true,
       {"op1: warning: the login shell of op1 is /bin/bash, not korva: a "
        "login gives op1 that shell, and this locked menu holds nothing back "
        "from op1; to keep op1 to the menu, give it korva: usermod --shell "
        "/usr/bin/korva op1"}},
      {"bash as the login shell, a menu of the user's own",
       bash_user,
       false,
       {}},
      {"an account that cannot log in", no_login, true, {}},
      {"korva opening another menu, in a home of the user's own",
       other_home,
       true,
       {"op1: warning: the login shell of op1 is korva, which opens the menu "
        "in its home /home/op1, not /srv/operators",
        "/home/op1: warning: op1 can write it (mode 0755, owner "}},
      {"a .ssh of the user's own",
       own_ssh,
       true,
       {"/srv/operators/.ssh: warning: op1 can write it (mode 0700, owner "}},
      {"korva listed in /etc/shells",
       listed,
       true,
       {"/etc/shells: warning: it lists /usr/bin/korva, the login shell of "
        "op1: a shell listed there is no restricted one, so whoever knows the "
        "password of op1 gets another shell as op1 with su -s /bin/sh op1, "
        "and from it chsh changes the login shell of op1 for good; take it "
        "out: remove-shell /usr/bin/korva"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The menu being checked is the same for each case, so other_home, with /home/op1, is the one
    // account whose korva opens a different menu.
    expect_findings(judge_account(c.account, "/srv/operators", c.is_locked),
                    c.texts);
  }
}

TEST(AccountCheck, WhatSshdAllowsBesideTheMenu) {
  // sshd -T as Debian's sshd_config gives it, and with the recipe's block.
  const std::string debian =
      "authorizedkeysfile .ssh/authorized_keys .ssh/authorized_keys2\n"
      "disableforwarding no\nallowtcpforwarding yes\n"
      "allowstreamlocalforwarding yes\nx11forwarding yes\n"
      "allowagentforwarding yes\npermittunnel no\npermituserrc yes\n"
      "permittty yes\nsubsystem sftp /usr/lib/openssh/sftp-server\n";
  // The single settings still say yes, yet no finding is expected: disableforwarding yes overrules
  // them. The external sftp-server passes as well, since sshd starts it through the login shell.
  const std::string recipe =
      "authorizedkeysfile /etc/ssh/authorized_keys/%u\n"
      "disableforwarding yes\nallowtcpforwarding yes\n"
      "allowstreamlocalforwarding yes\nx11forwarding yes\n"
      "allowagentforwarding yes\npermittunnel no\npermituserrc no\n"
      "permittty yes\nsubsystem sftp /usr/lib/openssh/sftp-server\n";
  // allowtcpforwarding local still counts as port forwarding, while sockets, X11 and agent are
  // off, so the expected text goes from the port part straight to "which".
  const std::string open =
      "authorizedkeysfile /etc/ssh/authorized_keys/%u\n"
      "disableforwarding no\nallowtcpforwarding local\n"
      "allowstreamlocalforwarding no\nx11forwarding no\n"
      "allowagentforwarding no\npermittunnel point-to-point\n"
      "permituserrc no\npermittty no\nsubsystem sftp internal-sftp\n";
  AccountFacts alone = operator_account();
  AccountFacts shared = operator_account();
  // Sharing a home matters only if sshd reads keys from it: the recipe's block keeps them in
  // /etc/ssh, and the same shared account then gets no warning.
  shared.home_sharers = {"op2", "op3"};
  struct Case {
    std::string name;
    const AccountFacts* account;
    // Filled in order: whether there is an sshd, its sshd -T answer or nullopt, the error text if
    // it gave none, and the owners and modes of the key files.
    SshdFacts sshd;
    std::vector<std::string> texts;
  };
  SshdFacts writable_keys{true, recipe, "", {}};
  // The file belongs to 1001 with mode 0644 and is reported; its directory is root's with 0755 and
  // is not, so exactly one finding is expected.
  writable_keys.key_files = {
      {"/etc/ssh/authorized_keys/op1", {1001, 0, S_IFREG | 0644}},
      {"/etc/ssh/authorized_keys", {0, 0, S_IFDIR | 0755}}};
  // The two cases without an answer differ: with no sshd nothing is reported, even for a shared
  // home, but an sshd that fails to answer is reported itself and the shared home still is too.
  const Case kCases[] = {
      {"no sshd", &shared, {false, std::nullopt, "", {}}, {}},
      {"the recipe's block", &shared, {true, recipe, "", {}}, {}},
      {"Debian's sshd_config, the home shared",
       &shared,
       {true, debian, "", {}},
       {"sshd: warning: it allows op1 port forwarding (ssh -L, -R, -D, -W), "
        "socket forwarding, X11 forwarding and agent forwarding, which start "
        "no login shell: op1 would reach the host's network with no menu and "
        "no line in the log; add DisableForwarding yes to a Match block for "
        "op1",
        "sshd: warning: it runs the ~/.ssh/rc of op1 (PermitUserRC yes)",
        "/srv/operators: warning: op1 shares this home with op2 and op3, and "
        "sshd reads the keys of op1 from it "
        "(/srv/operators/.ssh/authorized_keys and "
        "/srv/operators/.ssh/authorized_keys2): a key there logs in as any "
        "of them"}},
      {"Debian's sshd_config, the home alone",
       &alone,
       {true, debian, "", {}},
       {"it allows op1 port forwarding", "PermitUserRC yes"}},
      {"tunnels, local forwarding, no terminal, internal-sftp",
       &alone,
       {true, open, "", {}},
       {"it allows op1 port forwarding (ssh -L, -R, -D, -W), which",
        "it allows op1 tunnel devices (ssh -w; PermitTunnel point-to-point)",
        "it gives op1 no terminal (PermitTTY no): the menu cannot start",
        "its subsystem sftp internal-sftp does not go through the login "
        "shell"}},
      {"a key file of the operator's own",
       &alone,
       writable_keys,
       {"/etc/ssh/authorized_keys/op1: warning: op1 can write it (mode 0644, "
        "owner "}},
      {"sshd gave no answer, the home shared",
       &shared,
       {true, std::nullopt, "Missing privilege separation directory", {}},
       {"sshd: warning: sshd -T -C user=op1,host=localhost,addr=127.0.0.1 "
        "gave no answer (Missing privilege separation directory): what sshd "
        "allows op1 was not checked",
        "op1 shares this home with op2 and op3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    expect_findings(judge_sshd(*c.account, c.sshd), c.texts);
  }
  AccountFacts bash_user = operator_account();
  // Only the flag is cleared and the path still names korva, so the flag decides. Without korva as
  // login shell, even Debian's open settings give no finding.
  bash_user.is_korva_shell = false;
  EXPECT_TRUE(judge_sshd(bash_user, {true, debian, "", {}}).empty());
}

}  // namespace
}  // namespace korva::operator_tools
