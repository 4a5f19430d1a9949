// Command keys and answers are told apart by key code alone, so an extended
// key and the character with its code do the same ("H" moves up like Up).
#include "menu/key_loop.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "menu/change_entry.h"
#include "menu/hand_off.h"
#include "menu/main_screen.h"
#include "services/records.h"
#include "services/screen_keyboard.h"

namespace korva::menu {
namespace {

// 61 blanks, not 60: the last one wraps to column 0 of row 23, and that
// cell is blanked too.
constexpr std::string_view kPromptAreaBlanks =
    "                                                             ";
static_assert(kPromptAreaBlanks.size() == 61 &&
              kPromptAreaBlanks.find_first_not_of(' ') ==
                  std::string_view::npos);

using Action = Outcome (*)(MenuState&);

// An action as the key table holds it, whether it returns nothing (it
// always goes back to READY), the run's end or either.
template <auto action>
Outcome act(MenuState& menu) {
  if constexpr (std::is_void_v<decltype(action(menu))>) {
    action(menu);
    return std::nullopt;
  } else {
    return action(menu);
  }
}

constexpr int kChangeCode = 61;           // F3, or "="
constexpr services::Byte kExitCode = 65;  // F7, or "A"

struct CommandKey {
  int code;
  Action action;
};

// Compared in this order; every other code is ignored.
constexpr CommandKey kCommandKeys[] = {
    {72, act<move_up>},                 // Up, or "H"
    {80, act<move_down>},               // Down, or "P"
    {59, act<run_action>},              // F1, or ";"
    {kChangeCode, act<change_action>},  // F3, or "="
    {63, act<help_action>},             // F5, or "?"
    {kExitCode, act<exit_action>},      // F7, or "A"
};

struct AnswerKey {
  int code;
  bool is_yes;
};

constexpr AnswerKey kAnswers[] = {
    {78, false},   // "N"
    {110, false},  // "n"
    {89, true},    // "Y"
    {121, true},   // "y"
};

// GETKEY clears bit 7, so codes 128 to 255 act as the code 128 lower.
int read_key_code(MenuState& menu) {
  services::GETKEY(menu.run, menu.KEY);
  services::GETBYTE(menu.run, menu.CODE, menu.KEY, 0);
  return static_cast<int>(menu.CODE);
}

constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::string_view kLockedNotice = "This menu cannot be changed";

void blank_prompt_area(MenuState& menu) {
  move_cursor(menu, kPromptRow, kPromptColumn);
  services::WRITE(menu.run, kTextConsole,
                  services::FreeForm{kPromptAreaBlanks});
  move_cursor(menu, kPromptRow, kPromptColumn);
}

// Writes a notice in the prompt area (why F3 does nothing in a locked menu,
// or what korva refused since the menu was last shown); the cursor waits at
// the prompt position again.
void show_notice(MenuState& menu, std::string_view notice) {
  services::WRITE(menu.run, kTextConsole, services::FreeForm{notice});
  move_cursor(menu, kPromptRow, kPromptColumn);
}

// Waits for a key as long as the menu's idle time allows; past it, the menu
// leaves as F7 does, and the run's end comes back.
Outcome wait_while_not_idle(MenuState& menu) {
  if (menu.idle_seconds > 0 &&
      !services::wait_for_key_within(
          menu.run, std::int64_t{menu.idle_seconds} * kMillisecondsPerSecond)) {
    menu.is_left_idle = true;
    return exit_action(menu);
  }
  return std::nullopt;
}

// At the wait for a command, F7 and "A" leave and run nothing; the console
// is told so, in these words.
constexpr services::Byte kLeavingCodes[] = {kExitCode};
constexpr std::string_view kLeavingWords = "F7 leaves";

// Waits for a command key; other keys change nothing on the screen. In a
// locked menu F3 and "=" show the locked notice, which the next key blanks
// before it is acted on; so does korva's notice at the first wait. Where
// the menu has an idle time, waiting that long for a key leaves as F7 does;
// every key starts the count again.
struct Command {
  Action action = nullptr;
  Outcome ended;  // the idle time ran out: no action, the run is over
};

Command wait_for_command(MenuState& menu) {
  const services::LeavingKeys leaving(menu.run, kLeavingCodes, kLeavingWords);
  bool is_notice_shown = false;
  if (!menu.notice.empty()) {
    show_notice(menu, menu.notice);
    menu.notice = {};
    is_notice_shown = true;
  }
  while (true) {
    if (Outcome ended = wait_while_not_idle(menu)) {
      return {nullptr, ended};
    }
    const int code = read_key_code(menu);
    if (is_notice_shown) {
      blank_prompt_area(menu);
      is_notice_shown = false;
    }
    if (menu.is_locked && code == kChangeCode) {
      show_notice(menu, kLockedNotice);
      is_notice_shown = true;
      continue;
    }
    for (const CommandKey& key : kCommandKeys) {
      if (key.code == code) {
        return {key.action, std::nullopt};
      }
    }
  }
}

}  // namespace

services::RunEnded READY(MenuState& menu) {
  while (true) {
    blank_prompt_area(menu);
    const Command command = wait_for_command(menu);
    if (command.ended) {
      return *command.ended;
    }
    if (const Outcome ended = command.action(menu)) {
      return *ended;
    }
  }
}

Answer CONFIRM(MenuState& menu) {
  while (true) {
    if (Outcome ended = wait_while_not_idle(menu)) {
      return {false, ended};
    }
    const int code = read_key_code(menu);
    for (const AnswerKey& answer : kAnswers) {
      if (answer.code == code) {
        return {answer.is_yes, std::nullopt};
      }
    }
  }
}

void move_up(MenuState& menu) {
  erase_pointer(menu, menu.SEL);
  menu.SEL = menu.SEL - 1;
  if (menu.SEL <= 0) {
    menu.SEL = kEntryCount;
  }
  show_pointer(menu, menu.SEL);
}

void move_down(MenuState& menu) {
  erase_pointer(menu, menu.SEL);
  menu.SEL = menu.SEL + 1;
  if (menu.SEL >= kEntryCount + 1) {
    menu.SEL = 1;
  }
  show_pointer(menu, menu.SEL);
}

}  // namespace korva::menu
