// Terminfo look-ups through libtinfo: setupterm(), and the current entry's
// capabilities read as term.h lays them out for programs to read (the
// standard ones at their places, the extended ones by one pass over their
// names), with tigetstr() and tigetflag() for any other name. Nothing else
// of curses. The one owner of libtinfo's cur_term.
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

// The standard key capabilities of key_capabilities() and their places
// among an entry's strings, as term.h numbers them: its macros (key_up is
// "CUR Strings[87]") read here through a table of the places themselves
// instead of the current entry.
struct StandardKey {
  std::string_view name;
  int index;  // among the entry's strings
};

struct PlaceTable {
  std::array<int, STRCOUNT> Strings;
};
constexpr PlaceTable kPlaces = [] {
  PlaceTable places{};
  for (int i = 0; i < STRCOUNT; ++i) {
    places.Strings[i] = i;
  }
  return places;
}();

#pragma push_macro("CUR")
#undef CUR
#define CUR kPlaces.
constexpr StandardKey kStandardKeys[] = {
    {"kcuu1", key_up},       {"kcud1", key_down}, {"kcub1", key_left},
    {"kcuf1", key_right},    {"khome", key_home}, {"kend", key_end},
    {"kpp", key_ppage},      {"knp", key_npage},  {"kich1", key_ic},
    {"kdch1", key_dc},       {"kcbt", key_btab},  {"kent", key_enter},
    {"kri", key_sr},         {"kind", key_sf},    {"kLFT", key_sleft},
    {"kRIT", key_sright},    {"kHOM", key_shome}, {"kEND", key_send},
    {"kPRV", key_sprevious}, {"kNXT", key_snext}, {"kIC", key_sic},
    {"kDC", key_sdc},        {"kf1", key_f1},     {"kf2", key_f2},
    {"kf3", key_f3},         {"kf4", key_f4},     {"kf5", key_f5},
    {"kf6", key_f6},         {"kf7", key_f7},     {"kf8", key_f8},
    {"kf9", key_f9},         {"kf10", key_f10},   {"kf11", key_f11},
    {"kf12", key_f12},       {"kf13", key_f13},   {"kf14", key_f14},
    {"kf15", key_f15},       {"kf16", key_f16},   {"kf17", key_f17},
    {"kf18", key_f18},       {"kf19", key_f19},   {"kf20", key_f20},
    {"kf21", key_f21},       {"kf22", key_f22},   {"kf23", key_f23},
    {"kf24", key_f24},       {"kf25", key_f25},   {"kf26", key_f26},
    {"kf27", key_f27},       {"kf28", key_f28},   {"kf29", key_f29},
    {"kf30", key_f30},       {"kf31", key_f31},   {"kf32", key_f32},
    {"kf33", key_f33},       {"kf34", key_f34},   {"kf35", key_f35},
    {"kf36", key_f36},       {"kf37", key_f37},   {"kf38", key_f38},
    {"kf39", key_f39},       {"kf40", key_f40},   {"kf41", key_f41},
    {"kf42", key_f42},       {"kf43", key_f43},   {"kf44", key_f44},
    {"kf45", key_f45},       {"kf46", key_f46},   {"kf47", key_f47},
    {"kf48", key_f48},       {"kf49", key_f49},   {"kf50", key_f50},
    {"kf51", key_f51},       {"kf52", key_f52},   {"kf53", key_f53},
    {"kf54", key_f54},       {"kf55", key_f55},   {"kf56", key_f56},
    {"kf57", key_f57},       {"kf58", key_f58},   {"kf59", key_f59},
    {"kf60", key_f60},       {"kf61", key_f61},   {"kf62", key_f62},
    {"kf63", key_f63},
};
#pragma pop_macro("CUR")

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
  // By their place in key_capabilities(), whose order the decoder keeps.
  struct Found {
    const char* value = nullptr;
    KeyStroke stroke{};
  };
  std::array<Found, kKeyCapabilityCount> found{};
  std::size_t count = 0;
  const auto is_key_string = [](const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1) &&
           value[0] == '\x1b' && value[1] != '\0';
  };
  const auto note = [&](std::size_t rank, KeyStroke stroke, const char* value) {
    count += found[rank].value == nullptr ? 1 : 0;
    found[rank] = {value, stroke};
  };
  // The standard ones straight from their places, which follow the order of
  // key_capabilities(): asking for each by name would search the entry's
  // names once a capability.
  const TERMTYPE& type = current_entry();
  const int standard = type.num_Strings - type.ext_Strings;
  for (std::size_t i = 0; i < std::size(kStandardKeys); ++i) {
    const StandardKey& key = kStandardKeys[i];
    const std::size_t rank =
        i < kFirstExtendedKeyCapability
            ? i
            : i + (kFirstFunctionKeyCapability - kFirstExtendedKeyCapability);
    if (key.index < standard && is_key_string(type.Strings[key.index])) {
      note(rank, key_capability_stroke(rank), type.Strings[key.index]);
    }
  }
  // The extended ones (kUP5 and the like) by one pass over their names,
  // which follow the extended booleans' and numbers' names.
  const int first_extended_name = type.ext_Booleans + type.ext_Numbers;
  for (int i = standard; i < type.num_Strings; ++i) {
    const char* const name =
        type.ext_Names[first_extended_name + (i - standard)];
    if (name != nullptr && name[0] == 'k' && is_key_string(type.Strings[i])) {
      if (const auto capability = find_key_capability(name)) {
        note(capability->rank, capability->stroke, type.Strings[i]);
      }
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
