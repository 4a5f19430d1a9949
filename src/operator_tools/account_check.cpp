// Each finding names the place (the account, a file, sshd), what it lets
// the account do beside the menu, and what to do, as the menu's own
// findings do.
#include "operator_tools/account_check.h"

#include <algorithm>

#include "operator_tools/system_text.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;

namespace {

// Written as a line of sshd -T's answer, so that authorized_keys_files takes it apart like a real
// one. It holds no other keyword, so each other setting looked up in it comes back empty.
constexpr std::string_view kDefaultKeyFiles =
    "authorizedkeysfile .ssh/authorized_keys .ssh/authorized_keys2\n";

constexpr std::string_view kSeveralOperators =
    "(README: Several operators on one menu; man korva: SEVERAL OPERATORS ON "
    "ONE MENU)";

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Places differ between hosts, so shells are compared by last part: /usr/sbin/nologin and
  // /sbin/nologin both give "nologin".
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item: none before the first, " and " before the last, a comma
    // between. With two items the second is already the last, so they read "a and b".
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  return text;
}

std::string sshd_value(std::string_view settings, std::string_view keyword) {
  const std::vector<std::string> values = sshd_values(settings, keyword);
  // A keyword that is not in the answer gives an empty string. Callers must test for that where
  // they compare with "not no", or a setting sshd never named would count as allowed.
  return values.empty() ? std::string() : values.front();
}

// The kinds of forwarding sshd allows, each with the keyword that allows
// it and the value that refuses it.
struct Forwarding {
  std::string_view keyword;
  std::string_view refused;  // the value that refuses it
  std::string_view what;
};

constexpr Forwarding kForwardings[] = {
    {"allowtcpforwarding", "no", "port forwarding (ssh -L, -R, -D, -W)"},
    {"allowstreamlocalforwarding", "no", "socket forwarding"},
    {"x11forwarding", "no", "X11 forwarding"},
    {"allowagentforwarding", "no", "agent forwarding"},
};

// Whether a key file lies in the home, where accounts of one home share it.
bool is_in_home(const std::string& file, const AccountFacts& account) {
  // The added "/" keeps /home/ann from taking in /home/anna/keys. Without the test for an empty
  // home, the prefix would be "/" alone and match every absolute path.
  return !account.home.empty() &&
         (file == account.home || file.starts_with(account.home + "/"));
}

}  // namespace

bool is_no_login_shell(std::string_view shell) {
  const std::string_view name = base_name(shell);
  return shell.empty() || name == "nologin" || name == "false";
}

bool lists_shell(std::string_view shells_text, std::string_view shell) {
  while (!shells_text.empty()) {
    const std::size_t end = shells_text.find('\n');
    // On a last line without a line end, `end` is npos and substr takes all that is left.
    const std::string line = trimmed(shells_text.substr(0, end));
    // The comparison is with the whole trimmed line, so /bin/sh is not found in a line that holds
    // /bin/sh.old.
    if (!line.starts_with('#') && line == shell) {
      return true;
    }
    // Needed before the step below: npos + 1 wraps to 0, so remove_prefix would remove nothing and
    // the loop would never end.
    if (end == std::string_view::npos) {
      break;
    }
    shells_text.remove_prefix(end + 1);
  }
  return false;
}

std::vector<std::string> sshd_values(std::string_view settings,
                                     std::string_view keyword) {
  std::vector<std::string> values;
  while (!settings.empty()) {
    const std::size_t end = settings.find('\n');
    const std::string_view line = settings.substr(0, end);
    // The space after the keyword must be there, so that a longer keyword with the same beginning
    // does not match. The size is tested first, which keeps the index inside the line. Case
    // counts: keywords must be given in lower case, as sshd -T prints them.
    if (line.starts_with(keyword) && line.size() > keyword.size() &&
        line[keyword.size()] == ' ') {
      // The value is the whole rest of the line and may hold several words: "subsystem sftp
      // internal-sftp" gives "sftp internal-sftp".
      values.push_back(trimmed(line.substr(keyword.size() + 1)));
    }
    if (end == std::string_view::npos) {
      break;
    }
    settings.remove_prefix(end + 1);
  }
  return values;
}

std::vector<std::string> authorized_keys_files(std::string_view settings,
                                               const AccountFacts& account) {
  std::vector<std::string> files;
  const std::string value = sshd_value(settings, "authorizedkeysfile");
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find(' ', start);
    if (end == std::string::npos) {
      end = value.size();
    }
    const std::string_view pattern =
        std::string_view(value).substr(start, end - start);
    // Moved on before the `continue` below, so that a skipped pattern cannot hold the loop. After
    // the last pattern it is size + 1, which ends the loop.
    start = end + 1;
    // Two spaces in a row give an empty pattern; "none" is sshd's word for no key file, not a file
    // name.
    if (pattern.empty() || pattern == "none") {
      continue;
    }
    std::string file;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      // A "%" at the very end has no letter after it and is kept as it stands; this test also
      // keeps the ++i below inside the pattern.
      if (pattern[i] != '%' || i + 1 == pattern.size()) {
        file += pattern[i];
        continue;
      }
      // Steps over the "%" to its letter. For the user ann, /etc/ssh/keys/%u becomes
      // /etc/ssh/keys/ann. What is filled in is not scanned again, so a "%" in a name stays.
      switch (pattern[++i]) {
        case 'u':
          file += account.user.name;
          break;
        case 'h':
          file += account.home;
          break;
        case 'U':
          file += std::to_string(account.user.uid);
          break;
        // Serves "%%", which leaves a single "%".
        default:
          file += pattern[i];
          break;
      }
    }
    if (file.starts_with("~/")) {
      // Only the "~" is dropped; the slash after it stays and joins the home to the rest.
      file = account.home + file.substr(1);
    }
    files.push_back(file.starts_with('/') ? file : account.home + "/" + file);
  }
  return files;
}

std::vector<AccessFinding> judge_account(const AccountFacts& account,
                                         const std::string& menu,
                                         bool is_locked) {
  std::vector<AccessFinding> findings;
  const auto warn = [&](std::string text) {
    findings.push_back({false, std::move(text)});
  };
  // Names and paths go through as_visible for the messages; the tests below use the account's own
  // unchanged strings.
  const std::string name = as_visible(account.user.name);
  const std::string shell = as_visible(account.shell);
  if (!account.is_korva_shell) {
    // An account that cannot log in meets the menu only where it is
    // started for it; one with a shell of its own has more than the menu.
    if (is_locked && !is_no_login_shell(account.shell)) {
      warn(name + ": warning: the login shell of " + name + " is " + shell +
           ", not korva: a login gives " + name +
           " that shell, and this locked menu holds nothing back from " + name +
           "; to keep " + name + " to the menu, give it korva: " +
           "usermod --shell " + as_visible(account.korva_path) + " " + name);
    }
    // Everything below supposes that the login shell is korva. Another shell gets at most the one
    // finding above, and `is_locked` is not asked again.
    return findings;
  }
  if (!account.is_home_the_menu) {
    warn(name + ": warning: the login shell of " + name +
         " is korva, which opens the menu in its home " +
         as_visible(account.home) + ", not " + as_visible(menu) +
         ": a login shows " + name +
         " that menu; check it with korva --check --user " + name + " " +
         as_visible(account.home) + ", or make this menu the home: usermod " +
         "--home " + as_visible(menu) + " " + name);
    // The home's writers are judged here only where the home is not the menu being checked. A
    // status that could not be read gives no finding.
    if (account.home_status) {
      const std::string who = writers_of(*account.home_status, account.user);
      if (!who.empty()) {
        warn(as_visible(account.home) + ": warning: " + who +
             " can write it (" + described(*account.home_status) +
             "): the home of " + name +
             ", where its login menu and its .ssh lie; make it root's and "
             "writable by root alone");
      }
    }
  }
  // Judged whether or not the home is the menu. read_account_facts fills it only where the home is
  // a directory.
  if (account.ssh_directory) {
    const std::string who = writers_of(*account.ssh_directory, account.user);
    if (!who.empty()) {
      warn(as_visible(account.home) + "/.ssh: warning: " + who +
           " can write it (" + described(*account.ssh_directory) +
           "): they could put keys (authorized_keys) or a login script (rc) "
           "there for " +
           name +
           "; make it root's and writable by root alone, or keep the "
           "keys where root alone writes them " +
           std::string(kSeveralOperators));
    }
  }
  // su ignores -s for a caller other than root when the target's shell is not in /etc/shells, so
  // the listing decides whether the password alone gets round korva.
  if (account.is_shell_listed) {
    warn("/etc/shells: warning: it lists " + shell + ", the login shell of " +
         name +
         ": a shell listed there is no restricted one, so whoever knows the "
         "password of " +
         name + " gets another shell as " + name + " with su -s /bin/sh " +
         name + ", and from it chsh changes the login shell of " + name +
         " for good; take it out: remove-shell " + shell);
  }
  return findings;
}

std::vector<AccessFinding> judge_sshd(const AccountFacts& account,
                                      const SshdFacts& sshd) {
  std::vector<AccessFinding> findings;
  if (!sshd.is_installed || !account.is_korva_shell) {
    return findings;
  }
  const auto warn = [&](std::string text) {
    findings.push_back({false, std::move(text)});
  };
  const std::string name = as_visible(account.user.name);
  // The same question that read_sshd_facts puts to sshd, so the two must change together. sshd
  // applies its Match blocks for this user, host and address, so the answer holds for a login from
  // 127.0.0.1.
  const std::string asked =
      "sshd -T -C user=" + name + ",host=localhost,addr=127.0.0.1";
  // Does not return: the test for a shared home further down still runs, on the default key files.
  // The tests between find no keyword there and stay silent.
  if (!sshd.settings) {
    warn("sshd: warning: " + asked + " gave no answer" +
         (sshd.failure.empty() ? "" : " (" + as_visible(sshd.failure) + ")") +
         ": what sshd allows " + name +
         " was not checked; run the check as root where sshd can start");
  }
  // Without sshd's answer, its keys are where sshd keeps them by default.
  const std::string_view settings =
      sshd.settings ? std::string_view(*sshd.settings) : kDefaultKeyFiles;
  // DisableForwarding yes overrides the single forwarding keywords, so they are not looked at
  // then.
  if (sshd.settings && sshd_value(settings, "disableforwarding") != "yes") {
    std::vector<std::string> allowed;
    for (const Forwarding& forwarding : kForwardings) {
      const std::string value = sshd_value(settings, forwarding.keyword);
      // Anything but the refusing value counts as allowed, so "local" for allowtcpforwarding is
      // reported like "yes". With only TCP and agent forwarding allowed, the finding joins those
      // two with " and ".
      if (!value.empty() && value != forwarding.refused) {
        allowed.emplace_back(forwarding.what);
      }
    }
    if (!allowed.empty()) {
      warn("sshd: warning: it allows " + name + " " + listed(allowed) +
           ", which start no login shell: " + name +
           " would reach the host's network with no menu and no line in the "
           "log; add DisableForwarding yes to a Match block for " +
           name + " " + std::string(kSeveralOperators));
    }
  }
  // Asked whatever disableforwarding says. PermitTunnel has values beside yes and no, such as
  // ethernet, so the finding names the one in force.
  const std::string tunnel = sshd_value(settings, "permittunnel");
  if (!tunnel.empty() && tunnel != "no") {
    warn("sshd: warning: it allows " + name +
         " tunnel devices (ssh -w; PermitTunnel " + tunnel +
         "), which start no login shell; add PermitTunnel no to a Match "
         "block for " +
         name + " " + std::string(kSeveralOperators));
  }
  if (sshd_value(settings, "permituserrc") == "yes") {
    warn("sshd: warning: it runs the ~/.ssh/rc of " + name +
         " (PermitUserRC yes) from a home that other accounts may share; add "
         "PermitUserRC no to a Match block for " +
         name + " " + std::string(kSeveralOperators));
  }
  // The other way round from the tests above: here sshd allows too little, since the menu needs a
  // terminal.
  if (sshd_value(settings, "permittty") == "no") {
    warn("sshd: warning: it gives " + name +
         " no terminal (PermitTTY no): the menu cannot start at an ssh "
         "login; add PermitTTY yes to a Match block for " +
         name + " " + std::string(kSeveralOperators));
  }
  for (const std::string& subsystem : sshd_values(settings, "subsystem")) {
    // Searched for anywhere in the value, because the subsystem's name comes before it and options
    // may follow. sshd serves internal-sftp itself, where another subsystem command is started
    // through the login shell.
    if (subsystem.find("internal-sftp") != std::string::npos) {
      warn("sshd: warning: its subsystem " + as_visible(subsystem) +
           " does not go through the login shell: " + name +
           " could read and write files over sftp without the menu; use "
           "/usr/lib/openssh/sftp-server, which starts through the login "
           "shell and so is refused");
    }
  }
  // Worked out again from the settings rather than taken from sshd.key_files, which leaves out
  // files without a readable status, also holds directories, and is empty where sshd gave no
  // answer.
  const std::vector<std::string> key_files =
      authorized_keys_files(settings, account);
  // One key file inside the shared home is enough, though the message then lists them all. Where
  // every key file lies outside it, nothing is reported.
  if (!account.home_sharers.empty() &&
      std::any_of(
          key_files.begin(), key_files.end(),
          [&](const std::string& file) { return is_in_home(file, account); })) {
    warn(as_visible(account.home) + ": warning: " + name +
         " shares this home with " + as_visible(listed(account.home_sharers)) +
         ", and sshd reads the keys of " + name + " from it (" +
         as_visible(listed(key_files)) +
         "): a key there logs in as any of them, and the log names the one "
         "it logged in as; give each account a key file of root's: "
         "AuthorizedKeysFile /etc/ssh/authorized_keys/%u in a Match block " +
         std::string(kSeveralOperators));
  }
  // Besides the key files these are the directories leading to those outside the home, since
  // whoever can write a directory can put another file in place. read_sshd_facts leaves out
  // directories with the sticky bit.
  for (const FileFacts& file : sshd.key_files) {
    const std::string who = writers_of(file.status, account.user);
    if (!who.empty()) {
      warn(as_visible(file.path) + ": warning: " + who + " can write it (" +
           described(file.status) + "): they could add a key that logs in as " +
           name + "; make it root's and writable by root alone");
    }
  }
  return findings;
}

}  // namespace korva::operator_tools
