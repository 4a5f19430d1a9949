// The typed values go through no test: any text is stored, a blank line as
// 36 blanks, a longer line as its first 36 characters.
#include "menu/change_entry.h"

#include <optional>
#include <string_view>

#include "menu/entries.h"
#include "menu/key_loop.h"
#include "menu/main_screen.h"
#include "services/records.h"
#include "services/units.h"

namespace korva::menu {
namespace {

using services::FreeForm;
using services::Layout;

// 35 blanks, one short of a field: the field's last column keeps its old
// character.
constexpr std::string_view kFieldBlanks = "                                   ";
static_assert(kFieldBlanks.size() == 35 &&
              kFieldBlanks.find_first_not_of(' ') == std::string_view::npos);

// Writes the request at the prompt position, blanks the field and reads a
// line into `words`, echoed in the field from its first column on.
void take_field(MenuState& menu, std::string_view request, int column,
                SixWords& words) {
  const int row = entry_row(menu.SEL);
  move_cursor(menu, kPromptRow, kPromptColumn);
  services::WRITE(menu.run, kTextConsole, FreeForm{request});
  move_cursor(menu, row, column);
  services::WRITE(menu.run, kTextConsole, FreeForm{kFieldBlanks});
  move_cursor(menu, row, column);
  services::READ(menu.run, kLayoutConsole, Layout{"(6A6)"}, {words});
}

// Takes both fields and asks until the user says they are correct. The
// prompt area is not blanked between the requests.
Outcome take_new_entry(MenuState& menu) {
  while (true) {
    take_field(menu, "Enter new file description", kDescriptionColumn,
               menu.NEWDESC);
    take_field(menu, "Enter new path and file name in DOS format",
               kCommandColumn, menu.NEWPATH);
    move_cursor(menu, kPromptRow, kPromptColumn);
    services::WRITE(
        menu.run, kTextConsole,
        FreeForm{"Are the file description and path correct?    Y or N"});
    const Answer answer = CONFIRM(menu);
    if (answer.ended || answer.is_yes) {
      return answer.ended;
    }
  }
}

void store_entry(MenuState& menu) {
  services::OPEN(menu.run, kEntryUnit, entry_file_name(menu, menu.SEL));
  services::WRITE(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.NEWDESC});
  services::WRITE(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.NEWPATH});
  services::CLOSE(menu.run, kEntryUnit);
}

}  // namespace

Outcome change_action(MenuState& menu) {
  services::WRITE(menu.run, kLayoutConsole,
                  Layout{"('Change ',A1,'?    Y or N')"},
                  {menu.LETTER[menu.SEL - 1]});
  if (const Answer answer = CONFIRM(menu); answer.ended || !answer.is_yes) {
    return answer.ended;
  }
  if (Outcome ended = take_new_entry(menu)) {
    return ended;
  }
  store_entry(menu);
  return std::nullopt;
}

}  // namespace korva::menu
