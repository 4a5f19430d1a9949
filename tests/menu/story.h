// Reads a scenario's story file (tests/scenarios/<name>/story.txt): the
// files before the run, the keys, what changes while the menu waits, and
// what the run must end with. The language is described in
// tests/scenarios/README.md; this reader only turns it into a Story.
#pragma once

#include <charconv>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "menu_run.h"

namespace korva::menu_testing {

enum class Link { kNone, kSymbolic, kHard };

// A file's bytes, or nothing when the file is missing; or a link to another
// file of the directory.
struct FileState {
  std::string name;
  std::optional<std::string> bytes;
  Link link = Link::kNone;
  std::string target;  // of a link
};

// A file made to change while the menu waits for a key the nth time
// (counting from 1).
struct ChangeAtWait {
  int wait = 0;
  FileState file;
};

struct Story {
  std::string keys;  // a key script
  std::vector<FileState> before;
  std::vector<ChangeAtWait> at_waits;
  std::vector<FileState> after;
  DiskFault fault = DiskFault::kNone;
  // The exit code when the run ends by itself. Without it the run ends
  // where the key script runs out, while the menu waits for another key:
  // exit 255, and the screen is the one it waited with.
  std::optional<int> ends;
  std::string screen_of;  // the scenario folder whose screen.txt is compared
  CursorPosition cursor{22, 20};                  // the prompt's place
  std::optional<std::vector<std::string>> calls;  // after the loading
  std::optional<std::size_t> waits;
};

namespace story_reading {

// One word or 'quoted text' of a line, with its repeat count ('x'*250).
struct Token {
  std::string text;
  bool is_quoted = false;
  std::size_t repeat = 1;
};

inline std::size_t read_count(std::string_view digits) {
  std::size_t count = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    throw std::invalid_argument("not a number: " + std::string(digits));
  }
  return count;
}

inline std::vector<Token> tokens_of(std::string_view rest) {
  std::vector<Token> tokens;
  while (true) {
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    if (rest.empty()) {
      return tokens;
    }
    Token token;
    std::size_t end = 0;
    if (rest.front() == '\'') {
      const std::size_t close = rest.find('\'', 1);
      if (close == std::string_view::npos) {
        throw std::invalid_argument("unclosed text");
      }
      token.text = rest.substr(1, close - 1);
      token.is_quoted = true;
      end = close + 1;
    } else {
      end = std::min(std::min(rest.find(' '), rest.find('*')), rest.size());
      token.text = rest.substr(0, end);
    }
    rest.remove_prefix(end);
    if (rest.starts_with('*')) {
      const std::size_t count_end = std::min(rest.find(' '), rest.size());
      token.repeat = read_count(rest.substr(1, count_end - 1));
      rest.remove_prefix(count_end);
    }
    tokens.push_back(std::move(token));
  }
}

inline std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// The key script with every 'text'*N written out N times.
inline std::string key_script_of(std::string_view rest) {
  while (rest.starts_with(' ')) {
    rest.remove_prefix(1);
  }
  std::string script;
  while (!rest.empty()) {
    const std::size_t open = rest.find('\'');
    if (open == std::string_view::npos) {
      script += rest;
      break;
    }
    const std::size_t close = rest.find('\'', open + 1);
    if (close == std::string_view::npos) {
      throw std::invalid_argument("unclosed text");
    }
    script += rest.substr(0, open + 1);
    const std::string text(rest.substr(open + 1, close - open - 1));
    rest.remove_prefix(close + 1);
    std::size_t times = 1;
    if (rest.starts_with('*')) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      times = read_count(rest.substr(1, end - 1));
      rest.remove_prefix(end);
    }
    script += repeated(text, times) + "'";
  }
  return script;
}

// Bytes as a story writes them: terms one after another.
inline std::optional<std::string> bytes_of(std::string_view rest) {
  const std::vector<Token> tokens = tokens_of(rest);
  if (tokens.size() == 1 && !tokens[0].is_quoted &&
      tokens[0].text == "missing") {
    return std::nullopt;
  }
  std::string bytes;
  std::size_t i = 0;
  const auto quoted_argument = [&]() -> std::string {
    if (i >= tokens.size() || !tokens[i].is_quoted) {
      throw std::invalid_argument("expected 'text' after " +
                                  tokens[i - 1].text);
    }
    const Token& argument = tokens[i++];
    return repeated(argument.text, argument.repeat);
  };
  while (i < tokens.size()) {
    const Token& token = tokens[i++];
    std::string term;
    if (token.is_quoted) {
      term = token.text;
    } else if (token.text == "CR") {
      term = "\r";
    } else if (token.text == "LF") {
      term = "\n";
    } else if (token.text.starts_with('#')) {
      const std::size_t code =
          read_count(std::string_view(token.text).substr(1));
      if (code > 255) {
        throw std::invalid_argument("not a byte: " + token.text);
      }
      term = std::string(1, static_cast<char>(code));
    } else if (token.text == "form") {
      const std::string desc = quoted_argument();
      term = entry_form(desc, quoted_argument());
    } else if (token.text == "lines") {
      const std::string desc = quoted_argument();
      term = crlf_lines(desc, quoted_argument());
    } else if (token.text == "run") {
      term = run_form(quoted_argument());
    } else if (token.text == "help-form") {
      term = kHelpForm;
    } else if (token.text == "exit-form") {
      term = kExitForm;
    } else {
      throw std::invalid_argument("unknown bytes: " + token.text);
    }
    bytes += repeated(term, token.repeat);
  }
  return bytes;
}

// "NAME BYTES", "NAME link-to TARGET" or "NAME hard-link-to TARGET".
inline FileState file_state_of(std::string_view rest) {
  while (rest.starts_with(' ')) {
    rest.remove_prefix(1);
  }
  const std::size_t end = std::min(rest.find(' '), rest.size());
  if (end == 0) {
    throw std::invalid_argument("expected a file name");
  }
  FileState file;
  file.name = rest.substr(0, end);
  const std::vector<Token> tokens = tokens_of(rest.substr(end));
  if (!tokens.empty() && !tokens[0].is_quoted &&
      (tokens[0].text == "link-to" || tokens[0].text == "hard-link-to")) {
    if (tokens.size() != 2 || tokens[1].is_quoted) {
      throw std::invalid_argument("expected one file name after " +
                                  tokens[0].text);
    }
    file.link = tokens[0].text == "link-to" ? Link::kSymbolic : Link::kHard;
    file.target = tokens[1].text;
    return file;
  }
  file.bytes = bytes_of(rest.substr(end));
  return file;
}

inline std::vector<std::string> calls_of(std::string_view rest) {
  std::vector<std::string> calls;
  std::stringstream in{std::string(rest)};
  for (std::string call; std::getline(in, call, ',');) {
    const std::size_t first = call.find_first_not_of(' ');
    if (first != std::string::npos) {
      calls.push_back(
          call.substr(first, call.find_last_not_of(' ') + 1 - first));
    }
  }
  return calls;
}

inline DiskFault fault_of(std::string_view rest) {
  const std::vector<Token> tokens = tokens_of(rest);
  if (tokens.size() == 1 && tokens[0].text == "refuse-create") {
    return DiskFault::kRefuseCreate;
  }
  if (tokens.size() == 1 && tokens[0].text == "fail-first-block-write") {
    return DiskFault::kFailFirstBlockWrite;
  }
  throw std::invalid_argument("unknown fault: " + std::string(rest));
}

inline std::vector<int> numbers_of(std::string_view rest, std::size_t count) {
  std::vector<int> numbers;
  for (const Token& token : tokens_of(rest)) {
    numbers.push_back(static_cast<int>(read_count(token.text)));
  }
  if (numbers.size() != count) {
    throw std::invalid_argument("expected " + std::to_string(count) +
                                " numbers");
  }
  return numbers;
}

inline void read_line(std::string_view word, std::string_view rest,
                      Story& story) {
  if (word == "keys") {
    story.keys = key_script_of(rest);
  } else if (word == "before") {
    story.before.push_back(file_state_of(rest));
  } else if (word == "at-wait") {
    while (rest.starts_with(' ')) {
      rest.remove_prefix(1);
    }
    const std::size_t end = std::min(rest.find(' '), rest.size());
    story.at_waits.push_back({static_cast<int>(read_count(rest.substr(0, end))),
                              file_state_of(rest.substr(end))});
  } else if (word == "after") {
    story.after.push_back(file_state_of(rest));
  } else if (word == "fault") {
    story.fault = fault_of(rest);
  } else if (word == "ends") {
    story.ends = numbers_of(rest, 1)[0];
  } else if (word == "screen") {
    story.screen_of = tokens_of(rest).at(0).text;
  } else if (word == "cursor") {
    const std::vector<int> at = numbers_of(rest, 2);
    story.cursor = {at[0], at[1]};
  } else if (word == "calls") {
    story.calls = calls_of(rest);
  } else if (word == "waits") {
    story.waits = static_cast<std::size_t>(numbers_of(rest, 1)[0]);
  } else {
    throw std::invalid_argument("unknown line: " + std::string(word));
  }
}

}  // namespace story_reading

// The story of scenario folder `name` in the text `text`; throws
// std::invalid_argument naming the line that cannot be read.
inline Story read_story(const std::string& name, const std::string& text) {
  Story story;
  story.screen_of = name;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t end = std::min(line.find(' '), line.size());
    try {
      story_reading::read_line(std::string_view(line).substr(0, end),
                               std::string_view(line).substr(end), story);
    } catch (const std::exception& error) {
      throw std::invalid_argument("story.txt line " + std::to_string(number) +
                                  ": " + error.what());
    }
  }
  return story;
}

}  // namespace korva::menu_testing
