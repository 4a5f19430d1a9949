// The terminal type probe: the entry and its capabilities through
// terminal_terminfo, and never output.
#include "terminal/terminal_type.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/terminal_terminfo.h"
#include "terminal/visible_text.h"

namespace korva::terminal {

namespace {

bool has_string(std::string_view name) {
  const std::optional<std::string_view> value = terminfo_string(name);
  return value && !value->empty();
}

// The type as the messages name it: whatever TERM holds, in caret
// notation, so that the message cannot drive the terminal.
std::string cannot_place_cursor(const std::string& term) {
  return "the terminal type '" + as_visible(term) +
         "' (TERM) cannot place the cursor, which the menu needs; use a "
         "terminal that can, such as xterm, with TERM set to its type";
}

std::string places_cursor_otherwise(const std::string& term) {
  return "the terminal type '" + as_visible(term) +
         "' (TERM) places the cursor with other sequences than the ANSI ones "
         "the menu sends; use an ANSI terminal, such as xterm, with TERM set "
         "to its type";
}

// The ANSI control sequence introducer, in its 7-bit and 8-bit forms.
bool starts_with_csi(std::string_view sequence) {
  return sequence.starts_with("\x1b[") || sequence.starts_with("\x9b");
}

// The directories the terminfo library looks in, in its order: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS (an empty part is the system's directory),
// then the places the library was built with.
std::vector<std::string> terminfo_directories() {
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own) {
    directories.emplace_back(own);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    directories.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest(list);
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      directories.emplace_back(part.empty() ? "/usr/share/terminfo" : part);
      if (colon == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* built_in :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    directories.emplace_back(built_in);
  }
  return directories;
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the database holds an entry named `term`, readable or not: the
// library answers "not found" for a generic entry as for a missing one.
// Entries lie under their first letter, or its code in hex on some hosts.
bool has_terminfo_entry(const std::string& term) {
  if (term.find('/') != std::string::npos || term == "." || term == "..") {
    return false;  // never a name in the database, and no path to follow
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x",
                static_cast<unsigned>(static_cast<unsigned char>(term[0])));
  for (const std::string& directory : terminfo_directories()) {
    if (is_regular_file(directory + "/" + term[0] + "/" + term) ||
        is_regular_file(directory + "/" + hex + "/" + term)) {
      return true;
    }
  }
  return false;
}

// What isatty() asks, through tcgetattr(), which the console calls anyway:
// one C library function fewer to bind at start.
bool is_terminal(int fd) {
  termios modes{};
  return tcgetattr(fd, &modes) == 0;
}

}  // namespace

std::optional<std::string> cursor_addressing_problem(const std::string& term) {
  if (term == "dumb") {
    return cannot_place_cursor(term);
  }
  if (term.empty()) {
    return std::nullopt;
  }
  int error = 0;
  const bool is_set_up = set_up_terminfo_entry(term, error) == 0;
  if (!is_set_up) {
    constexpr int kHardcopy = 1;
    constexpr int kNotFoundOrGeneric = 0;
    if (error == kHardcopy) {
      return cannot_place_cursor(term);
    }
    // A generic entry ("unknown", "network") has no cursor addressing; only
    // a type the database does not hold at all is tried as ANSI.
    if (error == kNotFoundOrGeneric && has_terminfo_entry(term)) {
      return cannot_place_cursor(term);
    }
    return std::nullopt;  // not in the database: works as an ANSI terminal
  }
  // The entry stays set up: the key strings are read from it next.
  const bool can_place = has_string("cup") && !terminfo_flag("hc");
  if (!can_place) {
    return cannot_place_cursor(term);
  }
  // The screen is drawn with ANSI's cursor moves; a terminal whose own are
  // others (a VT52's ESC Y) would show them as stray characters.
  if (!starts_with_csi(terminfo_string("cup").value_or(""))) {
    return places_cursor_otherwise(term);
  }
  return std::nullopt;
}

std::optional<std::string> not_a_terminal_problem(int input_fd, int output_fd) {
  if (!is_terminal(input_fd)) {
    return "standard input is not a terminal; Korva runs in a terminal";
  }
  if (!is_terminal(output_fd)) {
    return "standard output is not a terminal; Korva runs in a terminal";
  }
  return std::nullopt;
}

std::optional<std::string> menu_terminal_problem() {
  if (auto problem = not_a_terminal_problem(STDIN_FILENO, STDOUT_FILENO)) {
    return problem;
  }
  const char* term = std::getenv("TERM");
  return cursor_addressing_problem(term != nullptr ? term : "");
}

}  // namespace korva::terminal
