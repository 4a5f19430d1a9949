// The outer settings as words in one environment variable.
#include "operator_tools/outer_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace korva::operator_tools {

namespace {

// The idle time's word begins with its key: "idle-logout=SECONDS".
std::string idle_word_start() { return std::string(kIdleLogoutKey) + "="; }

// A whole number of seconds from 1 to the longest idle time; 0 otherwise.
int idle_seconds_of(std::string_view digits) {
  int seconds = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // from_chars stops at the first character that is no digit, so "30x" parses as 30 with `end`
  // short of the text's end and is refused here. Empty text fails through `error`.
  if (error != std::errc() || end != digits.data() + digits.size() ||
      seconds < 1 || seconds > kMaximumIdleSeconds) {
    return 0;
  }
  return seconds;
}

}  // namespace

// Reads neither settings.is_locked nor settings.logs: the caller passes both as decided values,
// since `logs` may be unset in Settings.
std::string outer_settings_text(const Settings& settings, bool is_locked,
                                bool logs) {
  std::string text;
  const auto add = [&text](std::string_view word) {
    if (!text.empty()) {
      text += ' ';
    }
    text += word;
  };
  if (is_locked) {
    add(kLockedKey);
  }
  if (logs) {
    add(kLogKey);
  }
  if (settings.pauses) {
    add(kPauseKey);
  }
  // An unset time and 0 (never) both add no word, so the dereference below always finds a value.
  if (settings.idle_seconds.value_or(0) > 0) {
    add(idle_word_start() + std::to_string(*settings.idle_seconds));
  }
  return text;
}

Settings parse_outer_settings(std::string_view text) {
  const std::string idle_start = idle_word_start();
  Settings settings;
  while (!text.empty()) {
    // The last word has no blank after it: find gives npos, which min turns into the text's size.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    // With "locked pause", end is 6 and 7 characters go, leaving "pause"; then end + 1 is 6 and is
    // cut to 5, as remove_prefix must not pass the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (word == kLockedKey) {
      settings.is_locked = true;
    } else if (word == kLogKey) {
      settings.logs = true;
    } else if (word == kPauseKey) {
      settings.pauses = true;
    } else if (word.starts_with(idle_start)) {
      // A refused number keeps what an earlier word set; of several good ones the last counts.
      if (const int seconds = idle_seconds_of(word.substr(idle_start.size()))) {
        settings.idle_seconds = seconds;
      }
    }
  }
  return settings;
}

Settings stricter_of(Settings own, const Settings& outer) {
  own.is_locked = own.is_locked || outer.is_locked;
  own.pauses = own.pauses || outer.pauses;
  // Otherwise `logs` stays as it was, even unset, so that is_audit_logged can still fall back on
  // the lock.
  if (outer.logs.value_or(false)) {
    own.logs = true;
  }
  const int own_idle = own.idle_seconds.value_or(0);
  const int outer_idle = outer.idle_seconds.value_or(0);
  // 0 means no limit, so a plain minimum would be wrong: own 0 with outer 300 gives 300, own 120
  // with outer 300 stays 120.
  if (outer_idle > 0 && (own_idle == 0 || outer_idle < own_idle)) {
    own.idle_seconds = outer_idle;
  }
  return own;
}

Settings outer_settings_of_this_process() {
  const char* text = std::getenv(kOuterSettingsVariable);
  return text != nullptr ? parse_outer_settings(text) : Settings{};
}

bool is_idle_logout_of_sub_menu(int status, int idle_seconds) {
  return idle_seconds > 0 && status == kIdleLogoutStatus;
}

}  // namespace korva::operator_tools
