// Parsing korva's options and its DIRECTORY.
#include "wrapper/command_line.h"

#include <optional>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "hand_off/name_rule.h"

namespace korva::wrapper {

namespace {

// Options that say everything by themselves.
struct Flag {
  std::string_view spelling;
  Action action;
};

constexpr Flag kFlags[] = {
    {"--help", Action::kHelp},
    {"-h", Action::kHelp},
    {"--version", Action::kVersion},
    {"-V", Action::kVersion},
    // What sshd and su pass to a login shell for a command: korva runs none.
    {"-c", Action::kRefuseCommand},
};

// Options that choose what korva does; one at a time. Those with a value
// take it as the next argument or after "=".
struct Mode {
  std::string_view spelling;
  Action action;
  std::string_view value_name;  // empty: takes no value
};

constexpr Mode kModes[] = {
    {"--init", Action::kInit, "DIRECTORY"},
    {"--list", Action::kList, ""},
    {"--check", Action::kCheck, ""},
    {"--run", Action::kRunEntry, "LETTER"},
    {"--set", Action::kSetEntry, "LETTER"},
};

// Options that only shape one mode.
struct Modifiers {
  bool is_null_form = false;
  bool is_cp437 = false;
  bool is_locked = false;
  bool pauses = false;
  bool is_blank = false;
  std::optional<std::string> user;
};

CommandLine usage_error(std::string message) {
  CommandLine line;
  line.action = Action::kUsageError;
  line.problem = Problem{std::move(message)};
  return line;
}

bool is_option(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-';
}

// The options that shape a mode rather than choose one.
bool is_modifier(std::string_view argument) {
  for (const std::string_view spelling :
       {"--null", "--cp437", "--locked", "--pause", "--blank", "--user"}) {
    if (argument == spelling ||
        (argument.starts_with(spelling) && argument[spelling.size()] == '=')) {
      return true;
    }
  }
  return false;
}

// The entry letter of --run, in either case.
std::optional<char> entry_letter(std::string_view value) {
  if (value.size() != 1) {
    return std::nullopt;
  }
  const char letter = hand_off::fold_ascii(value[0]);
  if (hand_off::kEntryLetters.find(letter) == std::string_view::npos) {
    return std::nullopt;
  }
  return letter;
}

// Checks what the mode needs and fills its fields.
bool is_mode(const Mode* mode, Action action) {
  return mode != nullptr && mode->action == action;
}

CommandLine finish(const Mode* mode, std::string value,
                   std::vector<std::string> operands,
                   const Modifiers& modifiers) {
  CommandLine line;
  if ((modifiers.is_locked || modifiers.pauses) && mode != nullptr) {
    return usage_error(
        std::string(modifiers.is_locked ? "--locked" : "--pause") +
        " is for running a menu, not for " + std::string(mode->spelling));
  }
  line.is_locked = modifiers.is_locked;
  line.pauses = modifiers.pauses;
  if (modifiers.is_null_form && !is_mode(mode, Action::kList)) {
    return usage_error("--null goes with --list only");
  }
  if (modifiers.is_cp437 &&
      (!is_mode(mode, Action::kList) || !modifiers.is_null_form)) {
    return usage_error("--cp437 goes with --list --null only");
  }
  if (modifiers.is_blank && !is_mode(mode, Action::kInit)) {
    return usage_error("--blank goes with --init only");
  }
  if (modifiers.user && !is_mode(mode, Action::kCheck)) {
    return usage_error("--user goes with --check only");
  }
  if (is_mode(mode, Action::kInit)) {
    if (!operands.empty()) {
      return usage_error("--init takes one DIRECTORY, and nothing else");
    }
    line.action = Action::kInit;
    line.directory = std::move(value);
    line.is_blank = modifiers.is_blank;
    return line;
  }
  if (is_mode(mode, Action::kSetEntry)) {
    // The texts may be empty: an empty text blanks its field.
    if (operands.size() < 2 || operands.size() > 3) {
      return usage_error(
          "--set takes LETTER DESCRIPTION COMMAND and at most a DIRECTORY");
    }
    line.description = std::move(operands[0]);
    line.command = std::move(operands[1]);
    operands.erase(operands.begin(), operands.begin() + 2);
  }
  line.user = modifiers.user.value_or("");
  if (operands.size() > 1) {
    return usage_error("one DIRECTORY at most");
  }
  if (!operands.empty() && operands[0].empty()) {
    return usage_error("the DIRECTORY is an empty name");
  }
  line.action = mode == nullptr ? Action::kRun : mode->action;
  line.directory = operands.empty() ? std::string() : operands[0];
  line.is_null_form = modifiers.is_null_form;
  line.is_cp437 = modifiers.is_cp437;
  if (line.action == Action::kRunEntry || line.action == Action::kSetEntry) {
    const std::optional<char> letter = entry_letter(value);
    if (!letter) {
      return usage_error(std::string(mode->spelling) +
                         " needs an entry LETTER from A to J, not '" + value +
                         "'");
    }
    line.letter = *letter;
  }
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
  std::vector<std::string> operands;
  const Mode* mode = nullptr;
  std::string value;
  Modifiers modifiers;
  bool is_value_pending = false;
  bool are_options_over = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (are_options_over || !is_option(argument)) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      are_options_over = true;
      continue;
    }
    for (const Flag& flag : kFlags) {
      if (argument == flag.spelling) {
        CommandLine line;
        line.action = flag.action;
        return line;
      }
    }
    if (argument == "--null") {
      modifiers.is_null_form = true;
      continue;
    }
    if (argument == "--cp437") {
      modifiers.is_cp437 = true;
      continue;
    }
    if (argument == "--locked") {
      modifiers.is_locked = true;
      continue;
    }
    if (argument == "--blank") {
      modifiers.is_blank = true;
      continue;
    }
    if (argument == "--pause") {
      modifiers.pauses = true;
      continue;
    }
    if (argument == "--user" || argument.starts_with("--user=")) {
      if (modifiers.user) {
        return usage_error("--user given twice");
      }
      if (argument != "--user") {
        modifiers.user = argument.substr(7);
      } else if (i + 1 < arguments.size()) {
        modifiers.user = arguments[++i];
      }
      if (!modifiers.user || modifiers.user->empty()) {
        return usage_error("--user needs a NAME");
      }
      continue;
    }
    const Mode* found = nullptr;
    for (const Mode& candidate : kModes) {
      const std::string prefix = std::string(candidate.spelling) + "=";
      if (argument == candidate.spelling ||
          (!candidate.value_name.empty() && argument.starts_with(prefix))) {
        found = &candidate;
      }
    }
    if (found == nullptr) {
      return usage_error("unknown option '" + argument + "'");
    }
    if (mode == found) {
      return usage_error(std::string(found->spelling) + " given twice");
    }
    if (mode != nullptr) {
      return usage_error(std::string(mode->spelling) + " and " +
                         std::string(found->spelling) +
                         " cannot be given together");
    }
    mode = found;
    if (found->value_name.empty()) {
      continue;
    }
    if (argument != found->spelling) {
      value = argument.substr(found->spelling.size() + 1);
      if (value.empty()) {
        return usage_error(std::string(found->spelling) + " needs a " +
                           std::string(found->value_name));
      }
    } else if (i + 1 < arguments.size() && !is_modifier(arguments[i + 1])) {
      value = arguments[++i];
      if (value.empty()) {
        return usage_error(std::string(found->spelling) + " needs a " +
                           std::string(found->value_name));
      }
    } else {
      // `--init --blank DIRECTORY`: the value follows the modifier.
      is_value_pending = true;
    }
  }
  if (is_value_pending) {
    if (operands.empty() || operands.front().empty()) {
      return usage_error(std::string(mode->spelling) + " needs a " +
                         std::string(mode->value_name));
    }
    value = std::move(operands.front());
    operands.erase(operands.begin());
  }
  return finish(mode, std::move(value), std::move(operands), modifiers);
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
