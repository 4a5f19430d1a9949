// Terminfo look-ups through libtinfo: setupterm() and tigetstr(), nothing
// else of curses.
#include "platform/terminal_terminfo.h"

#include <term.h>
#include <unistd.h>

namespace korva::platform {

std::vector<KeyString> terminfo_key_strings(const std::string& term) {
  std::vector<KeyString> strings;
  if (term.empty()) {
    return strings;
  }
  int error = 0;
  // With an error slot, setupterm reports instead of printing; the fd is
  // only used to ask the terminal's size, never written to.
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != 0) {  // 0 is OK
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
  del_curterm(cur_term);
  return strings;
}

}  // namespace korva::platform
