// Parsing korva's options and its DIRECTORY: one table of every option, and
// a parser of korva's own. getopt_long does not fit the grammar: it takes
// abbreviations and clusters ("--he", "-hV"), which korva refuses as
// unknown, and a mode's value may come after the modifiers that follow the
// mode ("--init --blank DIRECTORY").
#include "wrapper/command_line.h"

#include <optional>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/name_rule.h"

namespace korva::wrapper {

namespace {

// What an option does on the command line.
enum class Kind {
  kFlag,      // says everything by itself: the first one given is done
  kMode,      // chooses what korva does; one at a time
  kModifier,  // shapes one mode
};

struct Option {
  std::string_view spelling;
  Kind kind = Kind::kFlag;
  // What a flag or a mode asks for; the mode a modifier shapes (kRun:
  // running a menu, no mode given).
  Action action = Action::kRun;
  // The value it takes, as messages name it; empty: it takes none. The
  // value comes after "=" or as the next argument.
  std::string_view value_name = {};
  // Where a modifier goes: its flag, or the value it takes.
  bool CommandLine::*flag = nullptr;
  std::string CommandLine::*text = nullptr;
  // A modifier that this one goes beside, and only with it.
  bool CommandLine::*needs = nullptr;
};

// Every option korva takes; the modifiers in the order their rules are
// checked.
constexpr Option kOptions[] = {
    {.spelling = "--help", .action = Action::kHelp},
    {.spelling = "-h", .action = Action::kHelp},
    {.spelling = "--version", .action = Action::kVersion},
    {.spelling = "-V", .action = Action::kVersion},
    // What sshd and su pass to a login shell for a command: korva runs none.
    {.spelling = "-c", .action = Action::kRefuseCommand},
    {.spelling = "--init",
     .kind = Kind::kMode,
     .action = Action::kInit,
     .value_name = "DIRECTORY"},
    {.spelling = "--list", .kind = Kind::kMode, .action = Action::kList},
    {.spelling = "--check", .kind = Kind::kMode, .action = Action::kCheck},
    {.spelling = "--run",
     .kind = Kind::kMode,
     .action = Action::kRunEntry,
     .value_name = "LETTER"},
    {.spelling = "--set",
     .kind = Kind::kMode,
     .action = Action::kSetEntry,
     .value_name = "LETTER"},
    {.spelling = "--locked",
     .kind = Kind::kModifier,
     .flag = &CommandLine::is_locked},
    {.spelling = "--pause",
     .kind = Kind::kModifier,
     .flag = &CommandLine::pauses},
    {.spelling = "--null",
     .kind = Kind::kModifier,
     .action = Action::kList,
     .flag = &CommandLine::is_null_form},
    {.spelling = "--cp437",
     .kind = Kind::kModifier,
     .action = Action::kList,
     .flag = &CommandLine::is_cp437,
     .needs = &CommandLine::is_null_form},
    {.spelling = "--blank",
     .kind = Kind::kModifier,
     .action = Action::kInit,
     .flag = &CommandLine::is_blank},
    {.spelling = "--user",
     .kind = Kind::kModifier,
     .action = Action::kCheck,
     .value_name = "NAME",
     .text = &CommandLine::user},
};

// Every field but the action and the problem keeps its default, so nothing parsed before the
// mistake reaches the caller.
CommandLine usage_error(std::string message) {
  CommandLine line;
  line.action = Action::kUsageError;
  line.problem = Problem{std::move(message)};
  return line;
}

bool is_option(std::string_view argument) {
  // A lone "-" and an empty argument are operands, not options.
  return argument.size() > 1 && argument[0] == '-';
}

// The option that `argument` names, alone or with "=" and a value; nothing
// for one korva does not know.
const Option* named_option(std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  for (const Option& option : kOptions) {
    if (option.spelling == name) {
      return &option;
    }
  }
  return nullptr;
}

bool is_modifier(std::string_view argument) {
  const Option* option = named_option(argument);
  return option != nullptr && option->kind == Kind::kModifier;
}

// The option whose flag is `flag`.
std::string_view spelling_of(bool CommandLine::*flag) {
  for (const Option& option : kOptions) {
    if (option.flag == flag) {
      return option.spelling;
    }
  }
  return {};
}

// The mode that asks for `action`.
std::string_view spelling_of(Action action) {
  for (const Option& option : kOptions) {
    if (option.kind == Kind::kMode && option.action == action) {
      return option.spelling;
    }
  }
  return {};
}

bool is_given(const CommandLine& line, const Option& modifier) {
  return modifier.flag != nullptr ? line.*modifier.flag
                                  : !(line.*modifier.text).empty();
}

// Why a modifier given does not fit the mode (nullptr: none) or the other
// modifiers; nothing when all of them do.
std::optional<std::string> misplaced_modifier(const CommandLine& line,
                                              const Option* mode) {
  const Action action = mode == nullptr ? Action::kRun : mode->action;
  for (const Option& modifier : kOptions) {
    if (modifier.kind != Kind::kModifier || !is_given(line, modifier)) {
      continue;
    }
    const std::string spelling(modifier.spelling);
    if (modifier.action == Action::kRun && action != Action::kRun) {
      return spelling + " is for running a menu, not for " +
             std::string(mode->spelling);
    }
    if (modifier.action != action ||
        (modifier.needs != nullptr && !(line.*modifier.needs))) {
      std::string with(spelling_of(modifier.action));
      if (modifier.needs != nullptr) {
        with += " " + std::string(spelling_of(modifier.needs));
      }
      return spelling + " goes with " + with + " only";
    }
  }
  return std::nullopt;
}

// The entry letter of --run and --set, in either case.
std::optional<char> entry_letter(std::string_view value) {
  if (value.size() != 1) {
    return std::nullopt;
  }
  // Folding comes before the lookup, so "c" gives 'C' and the caller sees upper case only.
  const char letter = hand_off::fold_ascii(value[0]);
  if (hand_off::kEntryLetters.find(letter) == std::string_view::npos) {
    return std::nullopt;
  }
  return letter;
}

std::string needs_value(const Option& option) {
  return std::string(option.spelling) + " needs a " +
         std::string(option.value_name);
}

// What the arguments have said so far.
struct Parse {
  CommandLine line;  // the modifiers given
  const Option* mode = nullptr;
  std::string value;  // the mode's
  // The mode's value is the first operand: `--init --blank DIRECTORY`.
  bool is_value_pending = false;
  std::vector<std::string> operands;
};

// Takes the modifier at arguments[at], with its value after "=" or as the
// next argument (`at` then moves on to it); why it cannot.
std::optional<std::string> take_modifier(const Option& modifier,
                                         std::span<const std::string> arguments,
                                         std::size_t& at, CommandLine& line) {
  if (modifier.flag != nullptr) {
    line.*modifier.flag = true;
    return std::nullopt;
  }
  std::string& text = line.*modifier.text;
  if (!text.empty()) {
    return std::string(modifier.spelling) + " given twice";
  }
  const std::string& argument = arguments[at];
  if (argument != modifier.spelling) {
    text = argument.substr(modifier.spelling.size() + 1);
  } else if (at + 1 < arguments.size()) {
    text = arguments[++at];
  }
  if (text.empty()) {
    return needs_value(modifier);
  }
  return std::nullopt;
}

// Takes the mode at arguments[at], with its value after "=" or as the next
// argument unless a modifier comes first; why it cannot.
std::optional<std::string> take_mode(const Option& mode,
                                     std::span<const std::string> arguments,
                                     std::size_t& at, Parse& parse) {
  if (parse.mode == &mode) {
    return std::string(mode.spelling) + " given twice";
  }
  if (parse.mode != nullptr) {
    return std::string(parse.mode->spelling) + " and " +
           std::string(mode.spelling) + " cannot be given together";
  }
  parse.mode = &mode;
  if (mode.value_name.empty()) {
    return std::nullopt;
  }
  const std::string& argument = arguments[at];
  if (argument != mode.spelling) {
    parse.value = argument.substr(mode.spelling.size() + 1);
  } else if (at + 1 < arguments.size() && !is_modifier(arguments[at + 1])) {
    parse.value = arguments[++at];
  } else {
    parse.is_value_pending = true;
    return std::nullopt;
  }
  if (parse.value.empty()) {
    return needs_value(mode);
  }
  return std::nullopt;
}

bool is_mode(const Option* mode, Action action) {
  return mode != nullptr && mode->action == action;
}

// Checks what the mode needs and fills its fields.
CommandLine finish(Parse parse) {
  const Option* mode = parse.mode;
  std::vector<std::string>& operands = parse.operands;
  if (parse.is_value_pending) {
    if (operands.empty() || operands.front().empty()) {
      return usage_error(needs_value(*mode));
    }
    parse.value = std::move(operands.front());
    operands.erase(operands.begin());
  }
  if (auto misplaced = misplaced_modifier(parse.line, mode)) {
    return usage_error(std::move(*misplaced));
  }
  CommandLine& line = parse.line;
  if (is_mode(mode, Action::kInit)) {
    if (!operands.empty()) {
      return usage_error(std::string(mode->spelling) + " takes one " +
                         std::string(mode->value_name) + ", and nothing else");
    }
    line.action = Action::kInit;
    line.directory = std::move(parse.value);
    return line;
  }
  if (is_mode(mode, Action::kSetEntry)) {
    // The texts may be empty: an empty text blanks its field.
    if (operands.size() < 2 || operands.size() > 3) {
      return usage_error(std::string(mode->spelling) + " takes " +
                         std::string(mode->value_name) +
                         " DESCRIPTION COMMAND and at most a DIRECTORY");
    }
    line.description = std::move(operands[0]);
    line.command = std::move(operands[1]);
    operands.erase(operands.begin(), operands.begin() + 2);
  }
  if (operands.size() > 1) {
    return usage_error("one DIRECTORY at most");
  }
  if (!operands.empty() && operands[0].empty()) {
    return usage_error("the DIRECTORY is an empty name");
  }
  line.action = mode == nullptr ? Action::kRun : mode->action;
  line.directory = operands.empty() ? std::string() : operands[0];
  if (line.action == Action::kRunEntry || line.action == Action::kSetEntry) {
    const std::optional<char> letter = entry_letter(parse.value);
    if (!letter) {
      return usage_error(std::string(mode->spelling) + " needs an entry " +
                         std::string(mode->value_name) + " from A to J, not '" +
                         parse.value + "'");
    }
    line.letter = *letter;
  }
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
  Parse parse;
  bool are_options_over = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (are_options_over || !is_option(argument)) {
      parse.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      are_options_over = true;
      continue;
    }
    const Option* option = named_option(argument);
    if (option == nullptr ||
        (option->value_name.empty() && argument != option->spelling)) {
      return usage_error("unknown option '" + argument + "'");
    }
    std::optional<std::string> problem;
    switch (option->kind) {
      case Kind::kFlag: {
        CommandLine line;
        line.action = option->action;
        return line;
      }
      case Kind::kModifier:
        problem = take_modifier(*option, arguments, at, parse.line);
        break;
      case Kind::kMode:
        problem = take_mode(*option, arguments, at, parse);
        break;
    }
    if (problem) {
      return usage_error(std::move(*problem));
    }
  }
  return finish(std::move(parse));
}

std::string usage_text() {
  return R"(Usage: korva [--locked] [--pause] [DIRECTORY]
       korva --init [--blank] DIRECTORY
       korva --set LETTER DESCRIPTION COMMAND [DIRECTORY]
       korva --list [--null [--cp437]] [DIRECTORY]
       korva --check [--user NAME] [DIRECTORY]
       korva --run LETTER [DIRECTORY]
Start the menu of the entry files A to J in DIRECTORY (default: the current
directory, or the home of an account whose login shell is korva), and carry
out what the menu hands back in 0Z.BAT: run the chosen entry's command and
come back, show the help and come back, or leave.

  --init DIRECTORY  make a ready menu in DIRECTORY (created if needed): the
                    ten entry files A to J, the settings file korva.conf
                    (pause = yes) and the help text KORVA.HLP; nothing is
                    written if any one of them is there already, korva.conf
                    too (an entry file of 0 bytes counts as absent)
  --blank           with --init: every entry blank and no korva.conf, for
                    a menu that holds only what --set puts in
  --set LETTER      write entry LETTER from the DESCRIPTION and COMMAND that
                    follow (UTF-8, 36 characters each at most, no control
                    bytes; an empty one blanks its field), as F3 stores it;
                    the entry file is replaced whole, keeping its owner and
                    mode
  --locked          a locked menu: F3 and = do nothing, so nobody changes
                    the entries (a menu with an entry file the user
                    cannot write is locked without it)
  --pause           after each command the menu runs, show its exit status
                    (when not 0) and wait for a key before the menu comes
                    back
  --list            show the ten entries as the menu's table does, one line
                    each: letter, description | command
  --null            with --list: letter, description and command each ended
                    by a NUL byte, trailing blanks removed, for scripts; in
                    UTF-8 as --list shows them, which --set takes back
  --cp437           with --list --null: the texts as the entry files hold
                    them, code page 437 bytes (a NUL byte as a blank)
  --check           read every entry file as the menu does and name each
                    fault with what to do; exit status 1 when one would stop
                    the menu
  --user NAME       with --check: judge the menu as user NAME meets it:
                    what NAME cannot read or use, what NAME or others could
                    change, in a locked menu the entries that lead to a
                    shell and the programs they run, and NAME's account
                    (its login shell, home, keys and what sshd allows it):
                    hints, not a proof
  --run LETTER      carry out entry LETTER's command as F1 and Y do, without
                    the screen; the exit status is the command's
  -h, --help        show this help and exit
  -V, --version     show the version and exit
  --                end the options, for a DIRECTORY that begins with -

Keys in the menu: Up and Down move (also H and P), F1 runs (also ;),
F3 changes (also =), F5 shows the help (also ?), F7 leaves (also A).

korva can be an account's login shell (useradd --shell, or root's chsh;
leave it out of /etc/shells, so that su -s and chsh refuse a way out);
it refuses -c COMMAND, which ssh and su pass for a command.

Exit status: 0 when the menu is left with F7; 255 when the menu stops with a
run-time error; 2 for a wrong command line; 1 when korva cannot do its part
(the menu program not found among them). See korva(1).
)";
}

}  // namespace korva::wrapper
