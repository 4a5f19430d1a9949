// The menu program's entry point: one whole run on the given console and
// disk, from the title lines to EXIT or a run-time error.
#pragma once

#include "hand_off/shown_table.h"
#include "pc/console.h"
#include "pc/disk.h"

namespace korva::menu {

struct MenuOptions {
  // F3 and "=" do nothing: a menu whose entries the user cannot write.
  bool is_locked = false;
  // After this many seconds without a key at READY or at a yes/no question
  // the menu ends as F7 does; 0: it waits for ever.
  int idle_seconds = 0;
  // Shown in the prompt area until the first key: printable ASCII that fits
  // there (menu_notice); empty: nothing.
  std::string_view notice{};
  // Filled as the run ends, whatever ends it: the entries as they were
  // loaded for the screen, SEL's letter, and whether the idle time ended
  // it.
  hand_off::ShownTable* shown = nullptr;
};

// Runs the menu once; returns the exit code (0 after Run, Help and Exit,
// 255 after a run-time error).
int run_menu(pc::Console& console, pc::Disk& disk,
             const MenuOptions& options = {});

}  // namespace korva::menu
