// Terminfo look-ups through libtinfo: setupterm(), tigetstr() and
// tigetflag(), nothing else of curses. The one owner of libtinfo's cur_term.
#include "terminal/terminal_terminfo.h"

#include <term.h>
#include <unistd.h>

namespace korva::terminal {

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

std::optional<std::string_view> terminfo_string(const char* name) {
  if (cur_term == nullptr) {
    return std::nullopt;
  }
  const char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return std::nullopt;
  }
  return std::string_view(value);
}

bool terminfo_flag(const char* name) {
  return cur_term != nullptr && tigetflag(name) > 0;
}

std::vector<KeyString> terminfo_key_strings(const std::string& term) {
  std::vector<KeyString> strings;
  if (term.empty()) {
    return strings;
  }
  int error = 0;
  if (set_up_terminfo_entry(term, error) != 0) {  // 0 is OK
    return strings;
  }
  for (const KeyCapability& capability : key_capabilities()) {
    const std::optional<std::string_view> value =
        terminfo_string(capability.name.c_str());
    if (value && value->size() >= 2 && value->front() == '\x1b') {
      strings.push_back({std::string(*value), capability.stroke});
    }
  }
  return strings;
}

}  // namespace korva::terminal
