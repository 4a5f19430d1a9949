// Terminfo look-ups through libtinfo: setupterm() and tigetstr(), nothing
// else of curses.
#include "terminal/terminal_terminfo.h"

#include <term.h>
#include <unistd.h>

namespace korva::platform {

int set_up_terminfo_entry(const std::string& term, int& error) {
  static TERMINAL* kept = nullptr;
  static std::string kept_term;
  if (kept != nullptr && cur_term == kept && term == kept_term) {
    error = 1;  // setupterm's "found"
    return 0;
  }
  // With an error slot, setupterm reports instead of printing; the fd is
  // only used to ask the terminal's size, never written to.
  const int answer = setupterm(term.c_str(), STDOUT_FILENO, &error);
  if (answer == 0) {
    if (kept != nullptr && kept != cur_term) {
      del_curterm(kept);
    }
    kept = cur_term;
    kept_term = term;
  }
  return answer;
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
    const char* value = tigetstr(capability.name.c_str());
    // tigetstr answers (char*)-1 for a name that is not a string capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
      continue;
    }
    const std::string sequence(value);
    if (sequence.size() >= 2 && sequence[0] == '\x1b') {
      strings.push_back({sequence, capability.stroke});
    }
  }
  return strings;
}

}  // namespace korva::platform
