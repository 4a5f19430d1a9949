// Drawing the main screen with free-form texts and record layouts; every
// write makes its keyboard checks, so keys typed meanwhile are lost.
#include "menu/main_screen.h"

#include <string_view>

#include "menu/entries.h"
#include "services/records.h"
#include "services/screen_keyboard.h"

namespace korva::menu {
namespace {

using services::FreeForm;
using services::Layout;

// The title texts stand centred by their leading blanks: columns 33 to 50
// and 25 to 58.
constexpr std::string_view kTitleLine1 =
    "                                 QEV  DATA  SYSTEMS";
constexpr std::string_view kTitleLine2 =
    "                         TAMBERLIN - MENU      Version  2.0";
static_assert(kTitleLine1.size() == 51 && kTitleLine1.find('Q') == 33);
static_assert(kTitleLine2.size() == 59 && kTitleLine2.find('T') == 25);

constexpr std::string_view kFrameLine =
    "-------------------------------------------------------------------------"
    "----";
static_assert(kFrameLine.size() == 77 &&
              kFrameLine.find_first_not_of('-') == std::string_view::npos);

// The middle bar shares column 41 with the bars of the entry rows.
constexpr std::string_view kHeaderLine =
    "|    File Description                    |  Path                        "
    "    |";
static_assert(kHeaderLine.size() == 77 && kHeaderLine[41] == '|' &&
              kHeaderLine[76] == '|' &&
              kHeaderLine.find("File Description") == 5 &&
              kHeaderLine.find("Path") == 44);

constexpr std::string_view kFunctionKeyLine =
    "|        F1 - Execute      F3 - Change      F5 - Help      F7 - Exit    "
    "    |";
static_assert(kFunctionKeyLine.size() == 77 && kFunctionKeyLine[76] == '|' &&
              kFunctionKeyLine.find("F1 - Execute") == 9 &&
              kFunctionKeyLine.find("F3 - Change") == 27 &&
              kFunctionKeyLine.find("F5 - Help") == 44 &&
              kFunctionKeyLine.find("F7 - Exit") == 59);

constexpr int kPointerColumn = 2;

// Letter, three blanks, the description and " | " with no line end; the
// command then follows on the same row: 79 characters in all.
void write_entry_row(MenuState& menu, int n) {
  services::WRITE(menu.run, kLayoutConsole, Layout{"(A1,'   ',6A6,' | ',Z)"},
                  {menu.LETTER[n - 1], menu.DESC[n - 1]});
  services::WRITE(menu.run, kLayoutConsole, Layout{"(6A6)"},
                  {menu.PATH[n - 1]});
}

}  // namespace

void draw_main_screen(MenuState& menu) {
  menu.SEL = 1;
  services::CLRSCR(menu.run);
  move_cursor(menu, 0, 0);
  services::WRITE(menu.run, kTextConsole, FreeForm{kTitleLine1});
  services::WRITE(menu.run, kTextConsole, FreeForm{kTitleLine2});
  load_entries(menu);
  services::WRITE(menu.run, kTextConsole, FreeForm{kFrameLine});
  services::WRITE(menu.run, kTextConsole, FreeForm{kHeaderLine});
  services::WRITE(menu.run, kTextConsole, FreeForm{kFrameLine});
  for (int n = 1; n <= kEntryCount; ++n) {
    write_entry_row(menu, n);
  }
  services::WRITE(menu.run, kTextConsole, FreeForm{kFrameLine});
  services::WRITE(menu.run, kTextConsole, FreeForm{kFunctionKeyLine});
  services::WRITE(menu.run, kTextConsole, FreeForm{kFrameLine});
  show_pointer(menu, menu.SEL);
}

void show_pointer(MenuState& menu, int n) {
  move_cursor(menu, entry_row(n), kPointerColumn);
  // 10h, a right-pointing triangle on the PC screen.
  services::WRITE(menu.run, kLayoutConsole, Layout{"('\x10')"});
}

void erase_pointer(MenuState& menu, int n) {
  move_cursor(menu, entry_row(n), kPointerColumn);
  services::WRITE(menu.run, kLayoutConsole, Layout{"(' ')"});
}

}  // namespace korva::menu
