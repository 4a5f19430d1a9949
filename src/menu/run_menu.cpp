// One run of the menu: draw the main screen, then the key loop until an
// action's EXIT comes back or a run-time error unwinds to here, with the
// exit code.
#include "menu/run_menu.h"

#include <algorithm>
#include <string>

#include "menu/key_loop.h"
#include "menu/main_screen.h"
#include "menu/menu_state.h"
#include "services/run_state.h"
#include "services/values.h"

namespace korva::menu {

namespace {

std::string field_text(const services::SixWords& words) {
  // Room for the whole field at once, and no text for each word on the way:
  // this runs for twenty fields at every end of the menu.
  std::string text;
  text.reserve(words.size() * sizeof(services::Word));
  for (const services::Word& word : words) {
    text.append(reinterpret_cast<const char*>(word.data()), word.size());
  }
  return text;
}

// DESC and PATH never change after the loading, so at the end they are
// still what the screen was drawn from. How the run was left goes with
// them.
void tell_shown(const MenuState& menu, hand_off::ShownTable& shown) {
  for (std::size_t i = 0; i < shown.entries.size(); ++i) {
    shown.entries[i] = {field_text(menu.DESC[i]), field_text(menu.PATH[i])};
  }
  shown.selected = hand_off::kEntryLetters[static_cast<std::size_t>(
      std::clamp(menu.SEL, 1, kEntryCount) - 1)];
  shown.is_left_idle = menu.is_left_idle;
}

}  // namespace

int run_menu(pc::Console& console, pc::Disk& disk, const MenuOptions& options) {
  services::RunState run(console, disk);
  MenuState menu(run);
  menu.is_locked = options.is_locked;
  menu.idle_seconds = options.idle_seconds;
  menu.notice = options.notice;
  // An action's end comes back from READY; a run-time error's is thrown.
  const services::RunEnded ended = [&] {
    try {
      draw_main_screen(menu);
      return READY(menu);
    } catch (const services::RunEnded& thrown) {
      return thrown;
    }
  }();
  if (options.shown != nullptr) {
    tell_shown(menu, *options.shown);
  }
  return ended.exit_code;
}

}  // namespace korva::menu
