// The menu program's state for one run: the entry tables, SEL, the key
// variable and the buffers of the Run and Change actions, in one object
// passed by reference. The services' own state sits behind `run`.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "services/run_state.h"
#include "services/values.h"

namespace korva::menu {

using services::Number;
using services::SixWords;
using services::Word;

constexpr int kTableEntries = 14;  // room in the tables
constexpr int kEntryCount = 10;    // entries in use: "A" to "J"

// Units 0 and 1 are both the console: records with a layout go to 0 and
// free-form texts to 1. Entry files travel on unit 3, the hand-off batch
// file on unit 4.
constexpr Number kLayoutConsole = 0;
constexpr Number kTextConsole = 1;
constexpr Number kEntryUnit = 3;
constexpr Number kHandOffUnit = 4;

// Where an action or a question leaves the run: going on (empty), or over
// with EXIT's end, which each caller returns as it is up to run_menu.
using Outcome = std::optional<services::RunEnded>;

struct MenuState {
  explicit MenuState(services::RunState& run_state);

  services::RunState& run;

  // The tables, indexed by entry number less one.
  std::array<Word, kTableEntries> LETTER;
  std::array<SixWords, kTableEntries> DESC{};
  std::array<SixWords, kTableEntries> PATH{};

  int SEL = 1;  // entry number of the selected entry, 1 to 10

  SixWords CMD{};      // the command read back for the Run action
  SixWords NEWDESC{};  // what the Change action takes as the description
  SixWords NEWPATH{};  // ... and as the command

  Word KEY;         // GETKEY stores the key code in its first character
  Number CODE = 0;  // that code as a number, from GETBYTE

  // F3 and "=" are keys without a meaning: nobody changes the entries.
  bool is_locked = false;
  // READY and CONFIRM end the run as F7 does after this many seconds
  // without a key; 0: never.
  int idle_seconds = 0;
  // Set as the idle time ends the run: korva is told, since the Exit form
  // is the same as after F7.
  bool is_left_idle = false;
  // What korva tells the user at READY's first wait, in the prompt area
  // until the next key (a run it refused); empty: nothing.
  std::string_view notice{};

  // CURSOR reports the old position here; the menu never looks at it.
  Number old_row = 0;
  Number old_column = 0;
};

// CURSOR with the state's variables for the old position.
void move_cursor(MenuState& menu, int row, int column);

}  // namespace korva::menu
