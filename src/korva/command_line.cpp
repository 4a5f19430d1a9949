// Parsing korva's options and its DIRECTORY.
#include "korva/command_line.h"

#include <string_view>
#include <vector>

namespace korva::wrapper {

namespace {

constexpr std::string_view kInitPrefix = "--init=";

// Matched by its whole spelling, so joined short options such as "-hV" are unknown.
struct Flag {
  std::string_view spelling;
  Action action;
};

// Options that say everything by themselves.
constexpr Flag kFlags[] = {
    {"--help", Action::kHelp},
    {"-h", Action::kHelp},
    {"--version", Action::kVersion},
    {"-V", Action::kVersion},
};

CommandLine usage_error(std::string message) {
  return {Action::kUsageError, {}, std::move(message)};
}

// A lone "-" and an empty argument are operands, not options.
bool is_option(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

// Reads from left to right, and the first help or version flag or faulty option decides the result
// without a look at the rest. Rules about combinations wait until the loop is over, so the order
// of --locked and --init does not matter.
CommandLine parse_command_line(std::span<const std::string> arguments) {
  std::vector<std::string> operands;
  bool is_init = false;
  bool is_locked = false;
  bool are_options_over = false;
  std::string init_directory;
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
    // Set for an option that is recognised and lets parsing go on; what leaves it false is
    // reported as unknown below. Repeating --locked changes nothing.
    bool is_flag = argument == "--locked";
    is_locked = is_locked || is_flag;
    for (const Flag& flag : kFlags) {
      if (argument == flag.spelling) {
        return {flag.action, {}, {}};
      }
    }
    if (argument == "--init" || argument.starts_with(kInitPrefix)) {
      if (is_init) {
        return usage_error("--init given twice");
      }
      is_init = true;
      if (argument != "--init") {
        // "--init=menus" gives "menus".
        init_directory = argument.substr(kInitPrefix.size());
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken as it stands, even with a leading dash, and the increment
        // keeps the loop from reading it again as an operand.
        init_directory = arguments[++i];
      }
      // Covers "--init" as the last argument, "--init=" with nothing after it, and an empty
      // argument after "--init".
      if (init_directory.empty()) {
        return usage_error("--init needs a DIRECTORY");
      }
      is_flag = true;
    }
    if (!is_flag) {
      return usage_error("unknown option '" + argument + "'");
    }
  }
  if (is_init) {
    if (is_locked) {
      return usage_error("--locked is for running a menu, not for --init");
    }
    if (!operands.empty()) {
      return usage_error("--init takes one DIRECTORY, and nothing else");
    }
    return {Action::kInit, init_directory, {}};
  }
  if (operands.size() > 1) {
    return usage_error("one DIRECTORY at most");
  }
  // An empty directory in the result means the current one, so an operand given as "" is refused
  // rather than silently starting the menu there.
  if (!operands.empty() && operands[0].empty()) {
    return usage_error("the DIRECTORY is an empty name");
  }
  return {Action::kRun,
          operands.empty() ? std::string() : operands[0],
          {},
          is_locked};
}

std::string usage_text() {
  return R"(Usage: korva [--locked] [DIRECTORY]
       korva --init DIRECTORY
Start the menu of the entry files A to J in DIRECTORY (default: the current
directory), and carry out what the menu hands back in 0Z.BAT: run the chosen
entry's command and come back, show the help and come back, or leave.

  --init DIRECTORY  make a ready menu in DIRECTORY (created if needed): the
                    ten entry files A to J and the help text KORVA.HLP;
                    an existing file is never overwritten
  --locked          a locked menu: F3 and = do nothing, so nobody changes
                    the entries (a menu whose entry files or directory the
                    user cannot write is locked without it)
  -h, --help        show this help and exit
  -V, --version     show the version and exit

Keys in the menu: Up and Down move (also H and P), F1 runs (also ;),
F3 changes (also =), F5 shows the help (also ?), F7 leaves (also A).

Exit status: 0 when the menu is left with F7; the menu's own code (255) when
it stops with a run-time error; 2 for a wrong command line; 1 when korva
cannot do its part. See korva(1).
)";
}

}  // namespace korva::wrapper
