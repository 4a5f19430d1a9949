// sshd -T is run with its output read through pipes, as root runs it by
// hand, by the host's run for a child's output (host/child_output) over the
// one child starter; sshd needs root (its host keys) and its privilege
// separation directory, and says so on its error output where it has not.
#include "operator_tools/account_facts.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <variant>

#include "host/child_output.h"
#include "host/child_start.h"
#include "host/held_directory.h"
#include "host/signal_block.h"
#include "host/system_error.h"
#include "host/whole_file.h"

namespace korva::operator_tools {

namespace fs = std::filesystem;

namespace {

// Where Debian and a build from source put sshd.
constexpr const char* kSshdPlaces[] = {"/usr/sbin/sshd", "/usr/local/sbin/sshd",
                                       "/sbin/sshd"};

// Bounds what is kept of sshd's answer: its settings are a few kilobytes.
constexpr std::size_t kAnswerLimit = 256 * 1024;

// The text of an installed file; empty where it cannot be read.
std::string file_text(const char* path) {
  host::OrSystemError<std::string> text = host::read_whole_file(path);
  auto* bytes = std::get_if<std::string>(&text);
  return bytes != nullptr ? std::move(*bytes) : std::string();
}

std::string own_program() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("korva") : self.string();
}

bool is_korva(const std::string& shell) {
  if (fs::path(shell).filename() == "korva") {
    return true;
  }
  std::error_code error;
  return fs::equivalent(shell, "/proc/self/exe", error);
}

struct ProgramOutput {
  bool has_run = false;
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string errors;
};

// Runs `arguments` (the program's path first) and collects what it writes.
ProgramOutput run_for_output(const std::vector<std::string>& arguments) {
  ProgramOutput result;
  host::ChildStart start;
  start.arguments = arguments;
  start.directory = ".";
  start.reads_nothing = true;
  start.mask = host::current_signal_mask();
  host::OrSystemError<host::ChildOutput> ran =
      host::run_for_output(std::move(start), kAnswerLimit);
  if (const auto* failure = std::get_if<host::SystemError>(&ran)) {
    // No pipe for its words: nothing to say but that it did not run.
    if (failure->step != host::kMakePipeStep) {
      result.errors = std::strerror(failure->error);
    }
    return result;
  }
  host::ChildOutput& output = std::get<host::ChildOutput>(ran);
  result.has_run = true;
  result.status = output.status;
  result.out = std::move(output.out);
  result.errors = std::move(output.errors);
  return result;
}

// The first line of `text`, without its line end (sshd ends its lines on
// the error output with CR LF).
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) {
    line.pop_back();
  }
  return line;
}

}  // namespace

AccountFacts read_account_facts(const UserIds& user, const fs::path& menu) {
  AccountFacts facts;
  facts.user = user;
  facts.korva_path = own_program();
  const std::optional<AccountEntry> entry = account_entry(user.name);
  if (!entry) {
    return facts;
  }
  facts.shell = entry->shell;
  facts.is_korva_shell = !facts.shell.empty() && is_korva(facts.shell);
  if (facts.is_korva_shell) {
    facts.korva_path = facts.shell;
  }
  facts.home = entry->home;
  std::error_code error;
  facts.is_home_the_menu = fs::equivalent(facts.home, menu, error);
  facts.home_status = ownership_of(facts.home);
  if (facts.home_status && S_ISDIR(facts.home_status->mode)) {
    facts.ssh_directory = ownership_of(facts.home + "/.ssh");
  }
  for (std::string& name : accounts_with_home(facts.home)) {
    if (name != user.name) {
      facts.home_sharers.push_back(std::move(name));
    }
  }
  facts.is_shell_listed = lists_shell(file_text("/etc/shells"), facts.shell);
  return facts;
}

SshdFacts read_sshd_facts(const AccountFacts& account) {
  SshdFacts facts;
  const char* sshd = nullptr;
  for (const char* place : kSshdPlaces) {
    if (host::may_run(place)) {
      sshd = place;
      break;
    }
  }
  if (sshd == nullptr) {
    return facts;
  }
  facts.is_installed = true;
  const ProgramOutput answer = run_for_output(
      {sshd, "-T", "-C",
       "user=" + account.user.name + ",host=localhost,addr=127.0.0.1"});
  if (!answer.has_run || !WIFEXITED(answer.status) ||
      WEXITSTATUS(answer.status) != 0) {
    facts.failure = first_line(answer.errors);
    return facts;
  }
  facts.settings = answer.out;
  // Each key file, and the directories on the way to one outside the home
  // (the home and its .ssh are judged as the account's).
  for (const std::string& file : authorized_keys_files(answer.out, account)) {
    if (const auto status = ownership_of(file)) {
      facts.key_files.push_back({file, *status});
    }
    if (file.starts_with(account.home + "/")) {
      continue;
    }
    for (fs::path step = fs::path(file).parent_path();
         step != step.parent_path(); step = step.parent_path()) {
      const auto status = ownership_of(step.string());
      if (status && (status->mode & S_ISVTX) == 0) {
        facts.key_files.push_back({step.string(), *status});
      }
    }
  }
  return facts;
}

fs::path menu_without_directory() {
  const std::optional<AccountEntry> entry = account_entry(user_name(getuid()));
  if (entry && !entry->home.empty() && !entry->shell.empty() &&
      is_korva(entry->shell)) {
    return entry->home;
  }
  return ".";
}

std::vector<AccessFinding> check_account(const UserIds& user,
                                         const fs::path& menu, bool is_locked) {
  const AccountFacts account = read_account_facts(user, menu);
  std::vector<AccessFinding> findings =
      judge_account(account, menu.string(), is_locked);
  for (AccessFinding& finding : judge_sshd(account, read_sshd_facts(account))) {
    findings.push_back(std::move(finding));
  }
  return findings;
}

}  // namespace korva::operator_tools
