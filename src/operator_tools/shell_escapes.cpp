// The command is cut into simple commands at the shell's separators, and
// each one's program is found behind its assignments and the words that only
// start another program (env, nice, exec, ...). Quotes and backslashes are
// taken off a word but not otherwise followed: good enough for 36
// characters.
#include "operator_tools/shell_escapes.h"

#include <cctype>
#include <optional>

namespace korva::operator_tools {

namespace {

constexpr std::string_view kShell = "a shell";
constexpr std::string_view kEditor = "an editor, which can start a shell";
constexpr std::string_view kPager = "a pager, whose ! runs a shell command";
constexpr std::string_view kShowsInPager =
    "shows its text in a pager, whose ! runs a shell command";
constexpr std::string_view kInterpreter =
    "an interpreter, which runs any program";
constexpr std::string_view kRunsCommands = "runs any command it is given";
constexpr std::string_view kShellCommand =
    "a program with a command of its own (such as !) that runs a shell";
constexpr std::string_view kFileManager =
    "a file manager or browser, which can start a shell";
constexpr std::string_view kChangesShell =
    "which changes the account's login shell where /etc/shells lists korva";

struct Known {
  std::string_view name;
  std::string_view why;
};

// Shells and interpreters open a prompt only when they are given nothing to
// run: "sh ./script" or "python3 report.py" runs what the administrator
// wrote, while "sh" alone, "sh -i" or "python3" gives a prompt.
bool opens_prompt_alone(std::string_view why) {
  return why == kShell || why == kInterpreter;
}

constexpr Known kKnownPrograms[] = {
    // shells
    {"sh", kShell},
    {"bash", kShell},
    {"dash", kShell},
    {"ash", kShell},
    {"posh", kShell},
    {"yash", kShell},
    {"zsh", kShell},
    {"ksh", kShell},
    {"mksh", kShell},
    {"csh", kShell},
    {"tcsh", kShell},
    {"fish", kShell},
    {"busybox", kShell},
    {"rbash", kShell},
    // editors
    {"vi", kEditor},
    {"vim", kEditor},
    {"nvim", kEditor},
    {"nvi", kEditor},
    {"elvis", kEditor},
    {"view", kEditor},
    {"vimdiff", kEditor},
    {"rvim", kEditor},
    {"ex", kEditor},
    {"ed", kEditor},
    {"nano", kEditor},
    {"pico", kEditor},
    {"emacs", kEditor},
    {"zile", kEditor},
    {"joe", kEditor},
    {"jed", kEditor},
    {"mcedit", kEditor},
    {"micro", kEditor},
    {"editor", kEditor},
    {"sensible-editor", kEditor},
    {"visudo", kEditor},
    {"vipw", kEditor},
    {"crontab", kEditor},
    // pagers
    {"less", kPager},
    {"more", kPager},
    {"most", kPager},
    {"pg", kPager},
    {"pager", kPager},
    {"sensible-pager", kPager},
    // programs that page what they show
    {"man", kShowsInPager},
    {"info", kShowsInPager},
    {"journalctl", kShowsInPager},
    {"systemctl", kShowsInPager},
    {"git", kShowsInPager},
    {"tig", kShowsInPager},
    {"pydoc", kShowsInPager},
    {"pydoc3", kShowsInPager},
    {"perldoc", kShowsInPager},
    {"ri", kShowsInPager},
    // interpreters (a version after the name is found too: lua5.4)
    {"python", kInterpreter},
    {"python2", kInterpreter},
    {"python3", kInterpreter},
    {"perl", kInterpreter},
    {"ruby", kInterpreter},
    {"irb", kInterpreter},
    {"lua", kInterpreter},
    {"php", kInterpreter},
    {"node", kInterpreter},
    {"nodejs", kInterpreter},
    {"tclsh", kInterpreter},
    {"wish", kInterpreter},
    {"expect", kInterpreter},
    {"awk", kInterpreter},
    {"gawk", kInterpreter},
    {"mawk", kInterpreter},
    {"nawk", kInterpreter},
    {"gdb", kInterpreter},
    {"julia", kInterpreter},
    {"ghci", kInterpreter},
    {"R", kInterpreter},
    {"octave", kInterpreter},
    // programs with a shell command of their own
    {"sqlite", kShellCommand},
    {"sqlite3", kShellCommand},
    {"mysql", kShellCommand},
    {"mariadb", kShellCommand},
    {"psql", kShellCommand},
    {"dc", kShellCommand},
    {"gnuplot", kShellCommand},
    {"m4", kShellCommand},
    {"mail", kShellCommand},
    {"mailx", kShellCommand},
    {"bsd-mailx", kShellCommand},
    {"mutt", kShellCommand},
    {"neomutt", kShellCommand},
    {"ftp", kShellCommand},
    {"lftp", kShellCommand},
    {"sftp", kShellCommand},
    {"telnet", kShellCommand},
    {"irssi", kShellCommand},
    {"weechat", kShellCommand},
    // file managers and browsers
    {"mc", kFileManager},
    {"ranger", kFileManager},
    {"nnn", kFileManager},
    {"vifm", kFileManager},
    {"ncdu", kFileManager},
    {"w3m", kFileManager},
    {"lynx", kFileManager},
    // programs that run other commands
    {"su", kRunsCommands},
    {"sudo", kRunsCommands},
    {"screen", kRunsCommands},
    {"tmux", kRunsCommands},
    {"script", kRunsCommands},
    {"xargs", kRunsCommands},
    {"find", kRunsCommands},
    {"eval", kRunsCommands},
    {"ssh", kRunsCommands},
    {"strace", kRunsCommands},
    {"ltrace", kRunsCommands},
    // the account itself
    {"chsh", kChangesShell},
};

// Programs that lead to a shell only with one of their arguments: a list
// shown in a pager, or a program to start.
struct KnownWithArgument {
  std::string_view name;
  std::string_view argument;
  bool is_prefix;  // the argument begins so ("EXEC:/bin/sh")
  std::string_view why;
};

constexpr KnownWithArgument kKnownWithArgument[] = {
    // lists shown in a pager on a terminal
    {"dpkg", "-l", false, kShowsInPager},
    {"dpkg", "--list", false, kShowsInPager},
    {"dpkg-query", "-l", false, kShowsInPager},
    {"apt", "changelog", false, kShowsInPager},
    {"apt-get", "changelog", false, kShowsInPager},
    // network tools given a program to start
    {"nc", "-e", false, kRunsCommands},
    {"nc", "-c", false, kRunsCommands},
    {"ncat", "-e", false, kRunsCommands},
    {"ncat", "-c", false, kRunsCommands},
    {"ncat", "--exec", false, kRunsCommands},
    {"ncat", "--sh-exec", false, kRunsCommands},
    {"netcat", "-e", false, kRunsCommands},
    {"socat", "EXEC:", true, kRunsCommands},
    {"socat", "SYSTEM:", true, kRunsCommands},
    {"socat", "exec:", true, kRunsCommands},
    {"socat", "system:", true, kRunsCommands},
};

// Variables that name a program of the user's choosing, or the shell.
struct KnownVariable {
  std::string_view name;
  std::string_view why;
};

constexpr KnownVariable kKnownVariables[] = {
    {"SHELL", "the user's own shell"},
    {"EDITOR", "the user's own editor, which can start a shell"},
    {"VISUAL", "the user's own editor, which can start a shell"},
    {"PAGER", "the user's own pager, whose ! runs a shell command"},
    {"0", "the shell that runs the command"},
};

// Words that only start the program named after them (and their options).
constexpr std::string_view kPrefixWords[] = {
    "env",     "nice",   "nohup",  "exec",   "command", "time",
    "timeout", "ionice", "stdbuf", "setsid", "!",
};

// korva's options that make it something other than a menu.
constexpr std::string_view kKorvaActions[] = {
    "-c",     "--run",  "--set", "--list",    "--check",
    "--init", "--help", "-h",    "--version", "-V",
};

bool is_separator(char c) {
  return c == ';' || c == '|' || c == '&' || c == '(' || c == ')' ||
         c == '\n' || c == '`' || c == '{' || c == '}';
}

// Inside double quotes a backslash quotes only these.
bool is_quoted_by_backslash(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\';
}

// The words of `command`, with a marker (an empty word) where a simple
// command ends. Quotes and backslashes are taken off; "$(" starts a new
// command.
std::vector<std::string> words_of(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool has_word = false;
  char quote = 0;
  const auto end_word = [&] {
    if (has_word) {
      words.push_back(word);
    }
    word.clear();
    has_word = false;
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    const bool has_next = i + 1 < command.size();
    if (quote == '\'') {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '\\' && has_next &&
        (quote == 0 || is_quoted_by_backslash(command[i + 1]))) {
      word += command[++i];
      has_word = true;
      continue;
    }
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      has_word = true;
      continue;
    }
    if (c == '$' && has_next && command[i + 1] == '(') {
      end_word();
      words.emplace_back();
      ++i;
      continue;
    }
    if (c == '$' && has_next && command[i + 1] == '{') {
      // ${NAME...} stays one word, whatever its default holds.
      const std::size_t close = command.find('}', i);
      const std::size_t end =
          close == std::string_view::npos ? command.size() : close + 1;
      word += command.substr(i, end - i);
      has_word = true;
      i = end - 1;
      continue;
    }
    if (is_separator(c)) {
      end_word();
      words.emplace_back();
      continue;
    }
    if (c == ' ' || c == '\t') {
      end_word();
      continue;
    }
    word += c;
    has_word = true;
  }
  end_word();
  return words;
}

// One simple command: its words, and which of them is its program (the
// size of `words` where it has none, only assignments and the like).
struct SimpleCommand {
  std::vector<std::string> words;
  std::size_t program = 0;
};

bool is_assignment(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return false;
  }
  for (const char c : word.substr(0, equals)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
      return false;
    }
  }
  return true;
}

// Assignments, the starting words, and their options and numbers ("nice -n
// 5", "timeout 10"), which stand before the program.
bool is_before_program(std::string_view word) {
  const bool is_number =
      std::isdigit(static_cast<unsigned char>(word[0])) &&
      word.find_first_not_of("0123456789.smhd") == std::string_view::npos;
  if (is_assignment(word) || word.starts_with('-') || is_number) {
    return true;
  }
  for (const std::string_view prefix : kPrefixWords) {
    if (word == prefix) {
      return true;
    }
  }
  return false;
}

std::vector<SimpleCommand> simple_commands(std::string_view command) {
  std::vector<SimpleCommand> commands(1);
  for (std::string& word : words_of(command)) {
    if (word.empty()) {
      commands.emplace_back();
    } else {
      commands.back().words.push_back(std::move(word));
    }
  }
  for (SimpleCommand& simple : commands) {
    while (simple.program < simple.words.size() &&
           is_before_program(simple.words[simple.program])) {
      ++simple.program;
    }
    // busybox runs the program it names ("busybox ash").
    if (simple.program + 1 < simple.words.size() &&
        simple.words[simple.program] == "busybox") {
      ++simple.program;
    }
  }
  return commands;
}

// The variable a word expands to a program from, if it is one of ours:
// $SHELL, ${SHELL}, ${SHELL:-sh}, $0.
std::optional<std::string_view> variable_why(std::string_view word) {
  if (!word.starts_with('$')) {
    return std::nullopt;
  }
  std::string_view name = word.substr(1);
  if (name.starts_with('{')) {
    name.remove_prefix(1);
  }
  std::size_t length = 0;
  while (length < name.size() &&
         (std::isalnum(static_cast<unsigned char>(name[length])) ||
          name[length] == '_')) {
    ++length;
  }
  name = name.substr(0, length);
  for (const KnownVariable& known : kKnownVariables) {
    if (name == known.name) {
      return known.why;
    }
  }
  return std::nullopt;
}

std::string_view base_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Why the program named `name` leads to a shell, if it is a known one:
// also without a version ("python3.11", "vim.tiny", "lua5.4", "tclsh8.6").
std::optional<std::string_view> name_why(std::string_view name) {
  for (const Known& known : kKnownPrograms) {
    if (name == known.name) {
      return known.why;
    }
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) {
    return name_why(name.substr(0, dot));
  }
  const std::size_t last = name.find_last_not_of("0123456789");
  if (last != std::string_view::npos && last + 1 < name.size()) {
    return name_why(name.substr(0, last + 1));
  }
  return std::nullopt;
}

// Why the program of `simple` leads to a shell with the arguments it has.
std::optional<std::string_view> arguments_why(const SimpleCommand& simple) {
  const std::string_view name = base_name(simple.words[simple.program]);
  for (const KnownWithArgument& known : kKnownWithArgument) {
    if (name != known.name) {
      continue;
    }
    for (std::size_t k = simple.program + 1; k < simple.words.size(); ++k) {
      const std::string_view argument = simple.words[k];
      if (known.is_prefix ? argument.starts_with(known.argument)
                          : argument == known.argument) {
        return known.why;
      }
    }
  }
  return std::nullopt;
}

// What a shell or an interpreter is given: a script (the index of its
// word), a command after -c, or only options (a prompt).
struct GivenToRun {
  std::optional<std::size_t> script;
  std::optional<std::size_t> command;  // sh -c COMMAND
  bool is_interactive = false;
  bool is_prompt() const { return is_interactive || (!script && !command); }
};

GivenToRun given_to_run(const SimpleCommand& simple, std::string_view why) {
  GivenToRun given;
  const std::vector<std::string>& words = simple.words;
  for (std::size_t k = simple.program + 1; k < words.size(); ++k) {
    const std::string& argument = words[k];
    if (argument == "-i" || argument == "-s") {
      given.is_interactive = true;
    } else if (argument == "-c" && why == kShell && k + 1 < words.size()) {
      given.command = k + 1;
      return given;
    } else if (!argument.starts_with('-')) {
      given.script = k;
      return given;
    }
  }
  return given;
}

}  // namespace

std::vector<ShellEscape> shell_escapes(std::string_view command) {
  std::vector<ShellEscape> escapes;
  for (const SimpleCommand& simple : simple_commands(command)) {
    // A variable leads to the user's program wherever it stands.
    for (const std::string& word : simple.words) {
      if (const auto why = variable_why(word)) {
        escapes.push_back({word, *why});
      }
    }
    if (simple.program == simple.words.size()) {
      continue;
    }
    const std::string& program = simple.words[simple.program];
    if (variable_why(program)) {
      continue;
    }
    if (const auto why = arguments_why(simple)) {
      escapes.push_back({program, *why});
      continue;
    }
    const auto why = name_why(base_name(program));
    if (!why) {
      continue;
    }
    if (!opens_prompt_alone(*why)) {
      escapes.push_back({program, *why});
      continue;
    }
    const GivenToRun given = given_to_run(simple, *why);
    if (given.command) {
      for (ShellEscape& inner : shell_escapes(simple.words[*given.command])) {
        escapes.push_back(std::move(inner));
      }
    }
    if (given.is_prompt()) {
      escapes.push_back({program, *why});
    }
  }
  return escapes;
}

std::vector<StartedProgram> started_programs(std::string_view command) {
  std::vector<StartedProgram> programs;
  for (const SimpleCommand& simple : simple_commands(command)) {
    if (simple.program == simple.words.size() ||
        variable_why(simple.words[simple.program])) {
      continue;
    }
    const std::string& program = simple.words[simple.program];
    programs.push_back({program, false});
    const auto why = name_why(base_name(program));
    if (!why || !opens_prompt_alone(*why)) {
      continue;
    }
    const GivenToRun given = given_to_run(simple, *why);
    if (given.script) {
      programs.push_back({simple.words[*given.script], true});
    }
    if (given.command) {
      for (StartedProgram& inner :
           started_programs(simple.words[*given.command])) {
        programs.push_back(std::move(inner));
      }
    }
  }
  return programs;
}

std::vector<std::string> sub_menus(std::string_view command) {
  std::vector<std::string> menus;
  for (const SimpleCommand& simple : simple_commands(command)) {
    if (simple.program == simple.words.size() ||
        base_name(simple.words[simple.program]) != "korva") {
      continue;
    }
    std::string directory = ".";
    bool is_menu = true;
    for (std::size_t k = simple.program + 1; k < simple.words.size(); ++k) {
      const std::string& argument = simple.words[k];
      for (const std::string_view action : kKorvaActions) {
        is_menu = is_menu && argument != action &&
                  !argument.starts_with(std::string(action) + "=");
      }
      if (!argument.starts_with('-')) {
        directory = argument;
        break;
      }
    }
    if (is_menu) {
      menus.push_back(directory);
    }
  }
  return menus;
}

}  // namespace korva::operator_tools
