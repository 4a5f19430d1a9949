// The scripted console and its key-script parser.
#include "support/scripted_console.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "pc/utf8.h"
#include "support/key_names.h"

namespace korva::pc {
namespace {

// Keys move from the script to the keyboard and from there to the program byte by byte. A wait
// releases the next script key when the keyboard is empty, together with the typed-ahead keys
// right behind it. Looks at the keyboard use up a typed-ahead key's delay, while waits move the
// clock. The parser fills in both kinds of delay from the marks in front of a token.
struct Marks {
  bool is_typed_ahead = false;
  int polls_before_arrival = 0;
  std::int64_t ms_after_wait = 0;
};

// Reads the "N:" after a mark into `number`, if it is there.
template <typename Number>
void read_count(std::string_view& rest, Number& number) {
  // The colon may belong to a later token, so all the text before it has to be a number. In "~C-c
  // ~2:Up" the first mark finds the colon of the second, fails to read "C-c ~2" as a number and
  // leaves everything in place.
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    Number count = 0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + colon, count);
    if (error == std::errc{} && end == rest.data() + colon) {
      number = count;
      rest.remove_prefix(colon + 1);
    }
  }
}

// Reads the "~", "~N:" or "@N:" in front of a token.
Marks read_marks(std::string_view& rest) {
  Marks marks;
  // A bare "@" or "~" is read as a mark, so the character itself has to be quoted.
  if (rest.starts_with('@')) {
    rest.remove_prefix(1);
    read_count(rest, marks.ms_after_wait);
    return marks;
  }
  if (!rest.starts_with('~')) {
    return marks;
  }
  marks.is_typed_ahead = true;
  rest.remove_prefix(1);
  read_count(rest, marks.polls_before_arrival);
  return marks;
}

// The key of the character at the start of `text`, taken off it: an ASCII
// byte as itself, a character beyond ASCII as the terminal console gives
// it. Test data is well formed; anything else is an error in the test.
ScriptedKey character_key(std::string_view& text) {
  const Utf8Char character = decode_utf8(text);
  if (character.status != Utf8Status::kComplete) {
    throw std::invalid_argument("key script text is not UTF-8");
  }
  text.remove_prefix(character.length);
  ScriptedKey key;
  if (character.code_point < 0x80) {
    key.bytes = {static_cast<Byte>(character.code_point)};
    return key;
  }
  const std::optional<KeyByte> typed =
      typed_character_key(character.code_point);
  if (!typed) {
    throw std::invalid_argument("no key types a C1 control character");
  }
  key.bytes = {typed->code};
  key.source = typed->source;
  return key;
}

}  // namespace

std::vector<ScriptedKey> parse_key_script(std::string_view script) {
  std::vector<ScriptedKey> keys;
  std::string_view rest = script;
  while (true) {
    while (!rest.empty() && rest.front() == ' ') {
      rest.remove_prefix(1);
    }
    if (rest.empty()) {
      return keys;
    }
    const Marks marks = read_marks(rest);
    if (rest.starts_with('\'') && rest.size() > 1) {
      const std::size_t close = rest.find('\'', 1);
      if (close == std::string_view::npos) {
        throw std::invalid_argument("unclosed text in key script");
      }
      bool is_first = true;
      for (std::string_view text = rest.substr(1, close - 1); !text.empty();) {
        ScriptedKey key = character_key(text);
        key.is_typed_ahead = marks.is_typed_ahead;
        key.polls_before_arrival = is_first ? marks.polls_before_arrival : 0;
        key.ms_after_wait = is_first ? marks.ms_after_wait : 0;
        keys.push_back(std::move(key));
        is_first = false;
      }
      rest.remove_prefix(close + 1);
      continue;
    }
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view name = rest.substr(0, end);
    if (static_cast<Byte>(name.front()) >= 0x80) {
      std::string_view text = name;
      ScriptedKey key = character_key(text);
      if (!text.empty()) {
        throw std::invalid_argument("unknown key name in script: " +
                                    std::string(name));
      }
      key.is_typed_ahead = marks.is_typed_ahead;
      key.polls_before_arrival = marks.polls_before_arrival;
      key.ms_after_wait = marks.ms_after_wait;
      keys.push_back(std::move(key));
      rest.remove_prefix(end);
      continue;
    }
    auto bytes = pc_key_bytes(name);
    if (!bytes) {
      throw std::invalid_argument("unknown key name in script: " +
                                  std::string(name));
    }
    keys.push_back({std::move(*bytes), marks.is_typed_ahead,
                    marks.polls_before_arrival, marks.ms_after_wait});
    rest.remove_prefix(end);
  }
}

std::deque<KeyByte> ScriptedConsole::key_bytes(const ScriptedKey& key) {
  std::deque<KeyByte> bytes;
  for (const Byte byte : key.bytes) {
    bytes.push_back({byte, key.source});
  }
  return bytes;
}

ScriptedConsole::ScriptedConsole(std::vector<ScriptedKey> script)
    : script_(script.begin(), script.end()) {
  // Typed-ahead keys at the start of the script have no key before them to release them, so they
  // go to the keyboard now.
  release_typed_ahead_keys();
}

void ScriptedConsole::put_byte(Byte byte) {
  output_.push_back(byte);
  screen_.put_byte(byte);
}

void ScriptedConsole::put_glyph(Byte byte) {
  output_.push_back(byte);
  screen_.put_glyph(byte);
}

std::optional<KeyByte> ScriptedConsole::take_waiting_key() {
  while (!keyboard_.empty() && keyboard_.front().bytes.empty()) {
    keyboard_.pop_front();
  }
  if (keyboard_.empty()) {
    return std::nullopt;
  }
  ArrivingKey& key = keyboard_.front();
  if (key.polls_before_arrival > 0) {
    --key.polls_before_arrival;
    return std::nullopt;
  }
  const KeyByte byte = key.bytes.front();
  key.bytes.pop_front();
  return byte;
}

void ScriptedConsole::note_wait() {
  // The callback runs before the wait checks the keyboard, so it may take keys itself. Inside it,
  // waits() does not yet include the current wait.
  if (on_wait_) {
    on_wait_();
  }
  ++waits_;
}

void ScriptedConsole::wait_for_key_until(std::int64_t deadline) {
  note_wait();
  while (!keyboard_.empty() && keyboard_.front().bytes.empty()) {
    keyboard_.pop_front();
  }
  if (!keyboard_.empty()) {
    keyboard_.front().polls_before_arrival = 0;
    return;
  }
  // A deadline already past leaves 0, so the clock does not run backwards.
  const std::int64_t left = std::max<std::int64_t>(deadline - clock_ms_, 0);
  // A key due exactly at the deadline still arrives. With 2000 ms left, a key due in 2500 stays in
  // the script with 500 to go, and the next wait carries on from there.
  if (script_.empty() || script_.front().ms_after_wait > left) {
    if (!script_.empty()) {
      script_.front().ms_after_wait -= left;
    }
    clock_ms_ += left;
    return;
  }
  release_next_key();
  release_typed_ahead_keys();
}

void ScriptedConsole::wait_for_key() {
  note_wait();
  while (!keyboard_.empty() && keyboard_.front().bytes.empty()) {
    keyboard_.pop_front();
  }
  if (!keyboard_.empty()) {
    // Blocking lets time pass: a key on its way arrives.
    keyboard_.front().polls_before_arrival = 0;
    return;
  }
  if (script_.empty()) {
    has_ended_ = true;
    return;
  }
  release_next_key();
  release_typed_ahead_keys();
}

void ScriptedConsole::release_next_key() {
  ScriptedKey& key = script_.front();
  clock_ms_ += key.ms_after_wait;
  keyboard_.push_back({key_bytes(key), 0});
  script_.pop_front();
}

void ScriptedConsole::release_typed_ahead_keys() {
  while (!script_.empty() && script_.front().is_typed_ahead) {
    ScriptedKey& key = script_.front();
    keyboard_.push_back({key_bytes(key), key.polls_before_arrival});
    script_.pop_front();
  }
}

}  // namespace korva::pc
