// The command is cut into simple commands at the shell's separators, and
// each one's program is found behind its assignments and the words that only
// start another program (env, nice, exec, ...). Quotes are taken off a word
// but not otherwise followed: good enough for 36 characters.
#include "wrapper/shell_escapes.h"

#include <array>
#include <cctype>
#include <optional>

namespace korva::wrapper {

namespace {

constexpr std::string_view kShell = "a shell";
constexpr std::string_view kEditor = "an editor, which can start a shell";
constexpr std::string_view kPager = "a pager, whose ! runs a shell command";
constexpr std::string_view kShowsInPager =
    "shows its text in a pager, whose ! runs a shell command";
constexpr std::string_view kInterpreter =
    "an interpreter, which runs any program";
constexpr std::string_view kRunsCommands = "runs any command it is given";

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
    {"view", kEditor},
    {"vimdiff", kEditor},
    {"rvim", kEditor},
    {"ex", kEditor},
    {"ed", kEditor},
    {"nano", kEditor},
    {"pico", kEditor},
    {"emacs", kEditor},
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
    // interpreters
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
};

// Variables that name a program of the user's choosing.
struct KnownVariable {
  std::string_view name;
  std::string_view why;
};

constexpr KnownVariable kKnownVariables[] = {
    {"SHELL", "the user's own shell"},
    {"EDITOR", "the user's own editor, which can start a shell"},
    {"VISUAL", "the user's own editor, which can start a shell"},
    {"PAGER", "the user's own pager, whose ! runs a shell command"},
};

// Words that only start the program named after them (and their options).
constexpr std::string_view kPrefixWords[] = {
    "env",     "nice",   "nohup",  "exec",   "command", "time",
    "timeout", "ionice", "stdbuf", "setsid", "!",
};

bool is_separator(char c) {
  return c == ';' || c == '|' || c == '&' || c == '(' || c == ')' ||
         c == '\n' || c == '`' || c == '{' || c == '}';
}

// The words of `command`, with a marker (an empty word) where a simple
// command ends. Quotes are taken off; "$(" starts a new command.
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
    if (c == '$' && i + 1 < command.size() && command[i + 1] == '(') {
      end_word();
      words.emplace_back();
      ++i;
      continue;
    }
    if (c == '$' && i + 1 < command.size() && command[i + 1] == '{') {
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

// The variable a word expands to a program from, if it is one of ours:
// $SHELL, ${SHELL}, ${SHELL:-sh}.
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

// Why the program `word` leads to a shell, if it is a known one: its name
// without a directory, and without a version ("python3.11", "vim.tiny").
std::optional<std::string_view> program_why(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? word : word.substr(slash + 1);
  for (const Known& known : kKnownPrograms) {
    if (name == known.name) {
      return known.why;
    }
  }
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) {
    return program_why(name.substr(0, dot));
  }
  return std::nullopt;
}

}  // namespace

std::vector<ShellEscape> shell_escapes(std::string_view command) {
  std::vector<ShellEscape> escapes;
  const std::vector<std::string> words = words_of(command);
  bool is_at_program = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty()) {
      is_at_program = true;
      continue;
    }
    // A variable leads to the user's program wherever it stands.
    if (const auto why = variable_why(word)) {
      escapes.push_back({word, *why});
      is_at_program = false;
      continue;
    }
    if (!is_at_program) {
      continue;
    }
    // Assignments, and the options and numbers of a starting word
    // ("nice -n 5", "timeout 10").
    const bool is_number =
        std::isdigit(static_cast<unsigned char>(word[0])) &&
        word.find_first_not_of("0123456789.smhd") == std::string::npos;
    if (is_assignment(word) || word.starts_with('-') || is_number) {
      continue;
    }
    bool is_prefix = false;
    for (const std::string_view prefix : kPrefixWords) {
      is_prefix = is_prefix || word == prefix;
    }
    if (is_prefix) {
      continue;
    }
    is_at_program = false;
    const auto why = program_why(word);
    if (!why) {
      continue;
    }
    if (!opens_prompt_alone(*why)) {
      escapes.push_back({word, *why});
      continue;
    }
    // What the shell or interpreter is given: a script, a command after -c
    // (looked into in turn), or only options.
    bool is_given_something = false;
    bool is_interactive = false;
    for (std::size_t k = i + 1; k < words.size() && !words[k].empty(); ++k) {
      const std::string& argument = words[k];
      if (argument == "-i" || argument == "-s") {
        is_interactive = true;
      } else if (argument == "-c" && *why == kShell && k + 1 < words.size() &&
                 !words[k + 1].empty()) {
        is_given_something = true;
        for (ShellEscape& inner : shell_escapes(words[k + 1])) {
          escapes.push_back(std::move(inner));
        }
        ++k;
      } else if (!argument.starts_with('-')) {
        is_given_something = true;
      }
    }
    if (is_interactive || !is_given_something) {
      escapes.push_back({word, *why});
    }
  }
  return escapes;
}

}  // namespace korva::wrapper
