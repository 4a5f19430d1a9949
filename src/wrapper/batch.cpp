// The batch interpreter. TYPE opens its file in the menu's directory, as
// held, and never through the shell; only a command line reaches it.
// What the echo shows can never drive the terminal.
#include "wrapper/batch.h"

#include <algorithm>
#include <system_error>

#include "hand_off/hand_off_contract.h"
#include "hand_off/name_rule.h"
#include "host/text_files.h"
#include "terminal/visible_text.h"
#include "wrapper/problem.h"

namespace korva::wrapper {

using terminal::as_visible;

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kShellOperators = "<>|";
constexpr char kNul = '\0';

struct CommandWord {
  std::string_view word;  // upper case
  BatchCommand command;
};

// The interpreter's own commands, in upper case as every form of the batch
// file has them; every other word, "echo" or "type" too, is a program for
// the shell.
constexpr CommandWord kCommandWords[] = {
    {"ECHO", BatchCommand::kEcho},
    {"CLS", BatchCommand::kCls},
    {"TYPE", BatchCommand::kType},
    {"PAUSE", BatchCommand::kPause},
    {hand_off::kStartMenuLine, BatchCommand::kKorva},
};

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

class Interpreter {
 public:
  Interpreter(const host::HeldDirectory& directory, ProgramRunner& runner,
              bool is_echo_on, LineWatch* watch)
      : directory_(directory),
        prompt_(as_visible(directory.name().string() + ">")),
        runner_(runner),
        is_echo_on_(is_echo_on),
        watch_(watch) {}

  // Carries out one line; true when the batch file goes on after it.
  bool carry_out(std::string_view line) {
    const BatchLine parsed = parse_batch_line(line);
    if (parsed.command == BatchCommand::kEmpty) {
      return true;
    }
    if (is_echo_on_) {
      runner_.write_text("\n" + prompt_ + as_visible(line) + "\n");
    }
    if (parsed.command == BatchCommand::kKorva) {
      return false;
    }
    if (watch_ != nullptr) {
      watch_->starting(line);
    }
    int status = 0;
    try {
      status = perform(parsed);
    } catch (const EndedBySignal& ended) {
      if (watch_ != nullptr) {
        watch_->cut_short(line, ended);
      }
      throw;
    }
    if (watch_ != nullptr && !watch_->ended(line, status)) {
      is_idle_ = true;
    }
    return !is_idle_;
  }

  // A wait for a key passed its limit: nobody is there.
  bool is_idle() const { return is_idle_; }

 private:
  // Carries out a line other than KORVA; the shell's exit status, or 0.
  int perform(const BatchLine& parsed) {
    switch (parsed.command) {
      case BatchCommand::kEmpty:
      case BatchCommand::kKorva:
        return 0;
      case BatchCommand::kShell:
        return runner_.run_shell(parsed.argument, directory_);
      case BatchCommand::kEcho:
        echo(parsed.argument);
        return 0;
      case BatchCommand::kCls:
        runner_.clear_screen();
        return 0;
      case BatchCommand::kType:
        type(parsed.argument);
        return 0;
      case BatchCommand::kPause:
        pause();
        return 0;
    }
    return 0;
  }

  // ECHO alone reports the state; ON and OFF set it; anything else is shown
  // exactly as written, inner and leading blanks included.
  void echo(std::string_view argument) {
    const std::string_view word = trim(argument);
    if (word.empty()) {
      runner_.write_text(is_echo_on_ ? "ECHO is on\n" : "ECHO is off\n");
    } else if (hand_off::equal_ignoring_ascii_case(word, "ON")) {
      is_echo_on_ = true;
    } else if (hand_off::equal_ignoring_ascii_case(word, "OFF")) {
      is_echo_on_ = false;
    } else {
      runner_.write_text(as_visible(argument) + "\n");
    }
  }

  // Shows a file up to its first 1Ah, byte for byte: the help file is the
  // menu owner's text. Names are looked up as written, then in upper case,
  // the way DOS stored them.
  void type(std::string_view argument) {
    const std::string_view trimmed = trim(argument);
    const std::string_view name =
        trimmed.substr(0, trimmed.find_first_of(kBlanks));
    if (name.empty()) {
      runner_.write_text("Required parameter missing\n");
      return;
    }
    std::string upper_name(name);
    std::transform(upper_name.begin(), upper_name.end(), upper_name.begin(),
                   hand_off::fold_ascii);
    const auto show = [this](std::string_view bytes) {
      runner_.write_text(bytes);
    };
    for (const std::string& candidate : {std::string(name), upper_name}) {
      if (!host::copy_marked_text(directory_, candidate, show)) {
        return;
      }
    }
    runner_.write_text("File not found - " + as_visible(name) + "\n");
  }

  void pause() {
    runner_.write_text("Press any key to continue . . .");
    is_idle_ = !runner_.wait_for_key();
    runner_.write_text("\n");
  }

  const host::HeldDirectory& directory_;
  const std::string prompt_;  // as the echo shows it
  ProgramRunner& runner_;
  bool is_echo_on_;
  LineWatch* watch_;
  bool is_idle_ = false;
};

}  // namespace

BatchLine parse_batch_line(std::string_view line) {
  const std::string_view text = without_trailing_blanks(line);
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    return {BatchCommand::kEmpty, {}};
  }
  if (text.find_first_of(kShellOperators) != std::string_view::npos) {
    return {BatchCommand::kShell, text};
  }
  const std::size_t word_end =
      std::min(text.find_first_of(kBlanks, start), text.size());
  const std::string_view word = text.substr(start, word_end - start);
  for (const CommandWord& known : kCommandWords) {
    if (word == known.word) {
      // One separator belongs to the command word; the rest is the argument.
      const std::size_t argument_start = std::min(word_end + 1, text.size());
      return {known.command, text.substr(argument_start)};
    }
  }
  return {BatchCommand::kShell, text};
}

BatchEnd run_batch(std::string_view bytes, const host::HeldDirectory& directory,
                   ProgramRunner& runner, const BatchSource& source,
                   bool is_echo_on, LineWatch* watch) {
  Interpreter interpreter(directory, runner, is_echo_on, watch);
  int number = 0;
  for (const std::string& line : batch_lines(bytes)) {
    ++number;
    if (line.find(kNul) != std::string::npos) {
      report(source.errors,
             "line " + std::to_string(number) + " of " + source.name +
                 " holds a NUL byte, which would cut the command short; it "
                 "was not run");
      continue;
    }
    if (!interpreter.carry_out(line)) {
      return interpreter.is_idle() ? BatchEnd::kIdle : BatchEnd::kStartMenu;
    }
  }
  return BatchEnd::kFinished;
}

}  // namespace korva::wrapper
