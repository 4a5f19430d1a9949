// A program is found as the shell finds it: a word with a slash from the
// menu's directory, where commands run; any other on the PATH of a login.
// A word found nowhere (a builtin, a function, a typing error) is passed
// over. Links are followed, and the way to the link and to what it names
// are both judged.
#include "operator_tools/started_program_check.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <utility>
#include <variant>

#include "host/held_directory.h"
#include "host/whole_file.h"
#include "operator_tools/shell_escapes.h"
#include "operator_tools/system_text.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

// login's PATH where /etc/login.defs names none.
constexpr std::string_view kLoginPath =
    "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

// Each directory from the root down to `path`, then `path` itself; a
// sticky directory (as /tmp) is left out, since nobody there moves what is
// not theirs, and so is a link, whose mode means nothing (the directory it
// lies in, and what it leads to, are judged).
std::vector<WayStep> way_to(const fs::path& path) {
  std::vector<WayStep> way;
  fs::path step;
  for (const fs::path& part : path) {
    step /= part;
    const std::optional<FileOwnership> status = ownership_of(step.string());
    if (!status) {
      return {};
    }
    if (S_ISLNK(status->mode) ||
        (step != path && (status->mode & S_ISVTX) != 0)) {
      continue;
    }
    way.push_back({step.string(), *status});
  }
  return way;
}

bool is_program_file(const fs::path& path) {
  const host::OrSystemError<struct stat> status = host::status_at(path);
  const auto* found = std::get_if<struct stat>(&status);
  return found != nullptr && S_ISREG(found->st_mode) &&
         (found->st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Where the shell would find `word`, run in `menu`; nothing where it is not
// a file.
std::optional<fs::path> found_program(const std::string& word,
                                      const fs::path& menu,
                                      const std::string& path, bool is_script) {
  if (word.find('/') != std::string::npos || is_script) {
    // An absolute word stays as it is.
    const fs::path found = (menu / word).lexically_normal();
    std::error_code error;
    return fs::is_regular_file(found, error) ? std::optional(found)
                                             : std::nullopt;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string directory = path.substr(start, end - start);
    start = end + 1;
    const fs::path found =
        (directory.empty() ? menu : fs::path(directory)) / word;
    if (is_program_file(found)) {
      return found;
    }
  }
  return std::nullopt;
}

// Empty where there is no such file or it cannot be read.
std::string read_login_defs() {
  host::OrSystemError<std::string> text =
      host::read_whole_file("/etc/login.defs");
  auto* bytes = std::get_if<std::string>(&text);
  return bytes != nullptr ? std::move(*bytes) : std::string();
}

std::optional<std::string> first_line_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  return line;
}

}  // namespace

std::string login_path(std::string_view login_defs) {
  while (!login_defs.empty()) {
    const std::size_t end = login_defs.find('\n');
    const std::string line = trimmed(login_defs.substr(0, end));
    if (line.starts_with("ENV_PATH")) {
      std::string value = trimmed(std::string_view(line).substr(8));
      if (value.starts_with("PATH=")) {
        value.erase(0, 5);
      }
      if (!value.empty()) {
        return value;
      }
    }
    if (end == std::string_view::npos) {
      break;
    }
    login_defs.remove_prefix(end + 1);
  }
  return std::string(kLoginPath);
}

std::optional<std::string> script_interpreter(std::string_view first_line) {
  if (!first_line.starts_with("#!")) {
    return std::nullopt;
  }
  const std::string rest = trimmed(first_line.substr(2));
  const std::string interpreter = rest.substr(0, rest.find_first_of(" \t"));
  if (interpreter.empty()) {
    return std::nullopt;
  }
  return interpreter;
}

std::vector<AccessFinding> judge_started_program(
    const std::string& entry, char letter, const std::string& program,
    const std::vector<WayStep>& way, const UserIds& user) {
  std::vector<AccessFinding> findings;
  const std::string runs = entry + ": entry " + std::string(1, letter) +
                           " runs " + as_visible(program);
  for (const WayStep& step : way) {
    const std::string who = writers_of(step.status, user);
    if (who.empty()) {
      continue;
    }
    const bool is_program = !S_ISDIR(step.status.mode);
    findings.push_back(
        {true,
         runs + ", and " + who + " can write " +
             (is_program ? std::string("it")
                         : "the directory " + as_visible(step.path)) +
             " (" + described(step.status) + "): they could " +
             (is_program ? "change it" : "put another program in its place") +
             " and run anything as " + as_visible(user.name) +
             " from this menu; make it root's and writable by root "
             "alone"});
  }
  return findings;
}

std::vector<AccessFinding> check_started_programs(
    const fs::path& menu, const std::vector<EntryFile>& entries,
    const UserIds& user) {
  const std::string path = login_path(read_login_defs());
  std::vector<AccessFinding> findings;
  std::set<std::string> judged;
  const auto judge = [&](const EntryFile& entry, const fs::path& program) {
    // Both the name as found and what its links lead to.
    std::error_code error;
    const fs::path resolved = fs::canonical(program, error);
    for (const fs::path& name : {program, resolved}) {
      if (name.empty() || !judged.insert(name.string()).second) {
        continue;
      }
      for (AccessFinding& finding : judge_started_program(
               shown_name(menu / entry.host_name), entry.letter,
               program.string(), way_to(name), user)) {
        findings.push_back(std::move(finding));
      }
    }
    return resolved.empty() ? program : resolved;
  };
  for (const EntryFile& entry : entries) {
    if (entry.stop) {
      continue;
    }
    for (const StartedProgram& started : started_programs(entry.command)) {
      const std::optional<fs::path> found =
          found_program(started.word, menu, path, started.is_script);
      if (!found) {
        continue;
      }
      const fs::path program = judge(entry, *found);
      const std::optional<std::string> line = first_line_of(program);
      if (const auto interpreter =
              line ? script_interpreter(*line) : std::nullopt) {
        judge(entry, *interpreter);
      }
    }
  }
  return findings;
}

}  // namespace korva::operator_tools
