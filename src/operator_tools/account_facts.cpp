// sshd -T is run with its output read through pipes, as root runs it by
// hand, started by the one child starter (host/child_start); sshd needs root
// (its host keys) and its privilege separation directory, and says so on its
// error output where it has not.
#include "operator_tools/account_facts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <variant>

#include "host/child_signal_guard.h"
#include "host/child_start.h"
#include "host/signal_block.h"
#include "host/system_error.h"
#include "host/unique_fd.h"

namespace korva::operator_tools {

namespace fs = std::filesystem;

namespace {

// Where Debian and a build from source put sshd.
constexpr const char* kSshdPlaces[] = {"/usr/sbin/sshd", "/usr/local/sbin/sshd",
                                       "/sbin/sshd"};

// Bounds what is kept of sshd's answer: its settings are a few kilobytes.
constexpr std::size_t kAnswerLimit = 256 * 1024;

std::string file_text(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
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
  std::array<int, 2> out_pipe{};
  std::array<int, 2> error_pipe{};
  if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) {
    return result;
  }
  host::UniqueFd out_read(out_pipe[0]);
  host::UniqueFd out_write(out_pipe[1]);
  if (pipe2(error_pipe.data(), O_CLOEXEC) != 0) {
    return result;
  }
  host::UniqueFd error_read(error_pipe[0]);
  host::UniqueFd error_write(error_pipe[1]);
  // An ignored SIGCHLD would never let the wait learn how it ended.
  const host::ChildSignalGuard child_signal;
  host::ChildStart start;
  start.arguments = arguments;
  start.directory = ".";
  start.redirects = {{out_write.get(), STDOUT_FILENO},
                     {error_write.get(), STDERR_FILENO}};
  start.reads_nothing = true;
  start.mask = host::current_signal_mask();
  const host::OrSystemError<pid_t> started = host::start_child(start);
  if (const auto* failure = std::get_if<host::SystemError>(&started)) {
    result.errors = std::strerror(failure->error);
    return result;
  }
  const pid_t pid = std::get<pid_t>(started);
  out_write.close();
  error_write.close();
  std::array<pollfd, 2> fds{
      {{out_read.get(), POLLIN, 0}, {error_read.get(), POLLIN, 0}}};
  std::array<std::string*, 2> texts{&result.out, &result.errors};
  int open = 2;
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
      } else if (texts[i]->size() < kAnswerLimit) {
        texts[i]->append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.has_run = true;
  result.status = status;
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
    if (access(place, X_OK) == 0) {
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
