// The batch interpreter. TYPE opens its file relative to the menu's
// directory and never through the shell; only a command line reaches it.
// What the echo shows can never drive the terminal.
#include "korva/batch.h"

#include <algorithm>
#include <system_error>

#include "korva/hand_off_files.h"
#include "platform/control_bytes.h"
#include "platform/hand_off_contract.h"
#include "platform/name_rule.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

using hand_off::kEndOfFileMark;  // ends the text; the block's fill follows
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kShellOperators = "<>|";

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

constexpr unsigned char kTab = '\t';
constexpr unsigned char kDelete = platform::kDel;
constexpr unsigned char kCaretOffset = 0x40;  // ^@ is 00h, ^[ is 1Bh, ^? is 7Fh
// C1 controls, 80h to 9Fh: CSI, OSC and the like in one byte. A terminal in
// an 8-bit mode takes them as bytes; one that decodes UTF-8 first (VTE, GNU
// screen) takes U+0080 to U+009F, which UTF-8 writes as C2h and the byte.
// Inside a well-formed UTF-8 character beyond U+009F such a byte is part of
// the text, and stays.
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kC1Lead = 0xC2;

// The length of the well-formed UTF-8 character beyond U+009F that `text`
// starts with, or 0. Overlong forms and surrogates are not well formed: a
// lax decoder could find a control in them.
std::size_t printable_utf8_length(std::string_view text) {
  struct Form {
    unsigned char first_lead, last_lead;
    std::size_t length;
    unsigned char lowest, highest;  // the bounds of the byte after the lead
  };
  constexpr Form kForms[] = {
      {0xC2, 0xC2, 2, 0xA0, 0xBF},  // U+00A0 on: U+0080 to U+009F are C1
      {0xC3, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
      {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
      {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  const auto byte = [&text](std::size_t at) {
    return static_cast<unsigned char>(text[at]);
  };
  for (const Form& form : kForms) {
    if (byte(0) < form.first_lead || byte(0) > form.last_lead) {
      continue;
    }
    if (text.size() < form.length || byte(1) < form.lowest ||
        byte(1) > form.highest) {
      return 0;
    }
    for (std::size_t at = 2; at < form.length; ++at) {
      if (byte(at) < 0x80 || byte(at) > 0xBF) {
        return 0;
      }
    }
    return form.length;
  }
  return 0;
}

// Appends `byte` as it is, or a control as caret notation, with "M-" before
// a C1 control, as cat -v writes them.
void append_visible(std::string& shown, unsigned char byte) {
  if (byte >= kFirstC1 && byte <= kLastC1) {
    shown += "M-";
    byte = static_cast<unsigned char>(byte - kFirstC1);
  }
  if ((byte < 0x20 && byte != kTab) || byte == kDelete) {
    shown += '^';
    shown += static_cast<char>(byte ^ kCaretOffset);
  } else {
    shown += static_cast<char>(byte);
  }
}

// The text with every control but TAB as caret notation ("^[" for ESC, "M-^["
// for the one-byte CSI, raw or in UTF-8), so that an entry file cannot set
// the title, write the clipboard or make the terminal answer through what
// the echo shows. Other UTF-8 text shows as it is.
std::string visible(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (const std::size_t length = printable_utf8_length(rest)) {
      shown += rest.substr(0, length);
      at += length;
    } else if (byte == kC1Lead && rest.size() > 1 &&
               static_cast<unsigned char>(rest[1]) >= kFirstC1 &&
               static_cast<unsigned char>(rest[1]) <= kLastC1) {
      append_visible(shown, static_cast<unsigned char>(rest[1]));
      at += 2;
    } else {
      append_visible(shown, byte);
      at += 1;
    }
  }
  return shown;
}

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
  Interpreter(const fs::path& directory, ProgramRunner& runner, bool is_echo_on)
      : directory_(directory),
        prompt_(visible(directory.string() + ">")),
        runner_(runner),
        is_echo_on_(is_echo_on) {}

  // Carries out one line; true when the batch file goes on after it.
  bool carry_out(std::string_view line) {
    const BatchLine parsed = parse_batch_line(line);
    if (parsed.command == BatchCommand::kEmpty) {
      return true;
    }
    if (is_echo_on_) {
      runner_.write_text("\n" + prompt_ + visible(line) + "\n");
    }
    switch (parsed.command) {
      case BatchCommand::kEmpty:
        return true;
      case BatchCommand::kShell:
        runner_.run_shell(parsed.argument, directory_);
        return true;
      case BatchCommand::kEcho:
        echo(parsed.argument);
        return true;
      case BatchCommand::kCls:
        runner_.clear_screen();
        return true;
      case BatchCommand::kType:
        type(parsed.argument);
        return true;
      case BatchCommand::kPause:
        pause();
        return true;
      case BatchCommand::kKorva:
        return false;
    }
    return true;
  }

 private:
  // ECHO alone reports the state; ON and OFF set it; anything else is shown
  // exactly as written, inner and leading blanks included.
  void echo(std::string_view argument) {
    const std::string_view word = trim(argument);
    if (word.empty()) {
      runner_.write_text(is_echo_on_ ? "ECHO is on\n" : "ECHO is off\n");
    } else if (platform::equal_ignoring_ascii_case(word, "ON")) {
      is_echo_on_ = true;
    } else if (platform::equal_ignoring_ascii_case(word, "OFF")) {
      is_echo_on_ = false;
    } else {
      runner_.write_text(visible(argument) + "\n");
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
                   platform::fold_ascii);
    const auto show = [this](std::string_view bytes) {
      runner_.write_text(bytes);
    };
    for (const std::string& candidate : {std::string(name), upper_name}) {
      if (copy_text_file(directory_ / candidate, show)) {
        return;
      }
    }
    runner_.write_text("File not found - " + visible(name) + "\n");
  }

  void pause() {
    runner_.write_text("Press any key to continue . . .");
    runner_.wait_for_key();
    runner_.write_text("\n");
  }

  const fs::path& directory_;
  const std::string prompt_;  // as the echo shows it
  ProgramRunner& runner_;
  bool is_echo_on_;
};

}  // namespace

std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view{}
                                        : text.substr(0, last + 1);
}

std::vector<std::string> batch_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    lines.emplace_back(without_trailing_blanks(bytes.substr(0, end)));
    if (end == std::string_view::npos) {
      break;
    }
    const bool is_cr_lf =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    bytes.remove_prefix(end + (is_cr_lf ? 2 : 1));
  }
  return lines;
}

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

BatchEnd run_batch(std::string_view bytes, const fs::path& directory,
                   ProgramRunner& runner, bool is_echo_on) {
  Interpreter interpreter(directory, runner, is_echo_on);
  for (const std::string& line : batch_lines(bytes)) {
    if (!interpreter.carry_out(line)) {
      return BatchEnd::kStartMenu;
    }
  }
  return BatchEnd::kFinished;
}

}  // namespace korva::wrapper
