// Terminfo look-ups through libtinfo: setupterm(), and the current entry's
// capabilities read as term.h lays them out for programs to read (by their
// index, or for extended names by one pass over the entry), with tigetstr()
// and tigetflag() for any other name. Nothing else of curses. The one owner
// of libtinfo's cur_term.
#include "terminal/terminal_terminfo.h"

#include <array>

// After the C++ headers: term.h names every capability as a macro.
#include <term.h>
#include <unistd.h>

namespace korva::terminal {
namespace {

// ANSI's REP as terminfo writes it: the character, then CSI and the count
// less one, then b (xterm, alacritty, kitty, PuTTY, VTE and others).
constexpr std::string_view kAnsiRepeat = "%p1%c\x1b[%p2%{1}%-%db";

// The entry the macros of term.h read, for reading only.
const TERMTYPE& current_entry() {
  return *reinterpret_cast<const TERMTYPE*>(cur_term);
}

// A string capability's value; nothing where it is absent or cancelled.
std::optional<std::string_view> value_of(const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return std::nullopt;
  }
  return std::string_view(value);
}

}  // namespace

int set_up_terminfo_entry(const std::string& term, int& error) {
  static TERMINAL* kept = nullptr;
  static std::string kept_term;
  if (kept != nullptr && cur_term == kept && term == kept_term) {
    error = 1;  // setupterm's "found"
    return 0;
  }
  // With an error slot, setupterm reports instead of printing; the fd is
  // only used to ask the terminal's size, never written to.
  TERMINAL* const before = cur_term;
  const int answer = setupterm(term.c_str(), STDOUT_FILENO, &error);
  if (answer != 0) {
    if (cur_term != nullptr && cur_term != before) {
      del_curterm(cur_term);
      set_curterm(before);
    }
  } else {
    if (kept != nullptr && kept != cur_term) {
      del_curterm(kept);
    }
    kept = cur_term;
    kept_term = term;
  }
  return answer;
}

std::optional<std::string_view> terminfo_string(std::string_view name) {
  if (cur_term == nullptr) {
    return std::nullopt;
  }
  if (name == "cup") {
    return value_of(cursor_address);
  }
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  return value_of(tigetstr(std::string(name).c_str()));
}

bool terminfo_flag(std::string_view name) {
  if (cur_term == nullptr) {
    return false;
  }
  if (name == "hc") {
    return hard_copy != 0;
  }
  return tigetflag(std::string(name).c_str()) > 0;
}

TerminfoEntry read_terminfo_entry(const std::string& term) {
  TerminfoEntry entry;
  if (term.empty()) {
    return entry;
  }
  int error = 0;
  if (set_up_terminfo_entry(term, error) != 0) {  // 0 is OK
    return entry;
  }
  entry.has_ansi_repeat = value_of(repeat_char) == kAnsiRepeat;
  // One pass over the entry's strings, the standard ones (named by
  // strnames, in index order) and then the extended ones (named after the
  // extended booleans' and numbers' names): asking for each capability by
  // name would search the entry's names once a capability.
  const TERMTYPE& type = current_entry();
  const int standard = type.num_Strings - type.ext_Strings;
  const int first_extended_name = type.ext_Booleans + type.ext_Numbers;
  // By their place in key_capabilities(), whose order the decoder keeps.
  struct Found {
    const char* value = nullptr;
    KeyStroke stroke{};
  };
  std::array<Found, kKeyCapabilityCount> found{};
  std::size_t count = 0;
  bool has_standard_name = true;
  for (int i = 0; i < type.num_Strings; ++i) {
    const char* value = type.Strings[i];
    if (value == nullptr || value == reinterpret_cast<const char*>(-1) ||
        value[0] != '\x1b' || value[1] == '\0') {
      continue;
    }
    const char* name = nullptr;
    if (i < standard) {
      // strnames ends with a null; an entry never holds more standard
      // strings than the library names.
      has_standard_name = has_standard_name && strnames[i] != nullptr;
      name = has_standard_name ? strnames[i] : nullptr;
    } else {
      name = type.ext_Names[first_extended_name + (i - standard)];
    }
    if (name == nullptr || name[0] != 'k') {
      continue;
    }
    if (const auto capability = find_key_capability(name)) {
      count += found[capability->rank].value == nullptr ? 1 : 0;
      found[capability->rank] = {value, capability->stroke};
    }
  }
  entry.key_strings.reserve(count);
  for (const Found& key : found) {
    if (key.value != nullptr) {
      entry.key_strings.push_back({key.value, key.stroke});
    }
  }
  return entry;
}

std::vector<KeyString> terminfo_key_strings(const std::string& term) {
  return read_terminfo_entry(term).key_strings;
}

}  // namespace korva::terminal
