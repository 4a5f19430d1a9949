// Each form of the batch file is a few records on unit 4; CLOSE pads the
// block with 1Ah, so every form is exactly 128 bytes.
#include "menu/hand_off.h"

#include <optional>
#include <string>
#include <string_view>

#include "hand_off/hand_off_contract.h"
#include "menu/entries.h"
#include "menu/key_loop.h"
#include "services/records.h"
#include "services/screen_keyboard.h"
#include "services/units.h"

namespace korva::menu {
namespace {

using services::Layout;

using hand_off::kBatchFileName;

// A record layout that writes `line` as a literal; no line of a form holds
// a quote.
std::string literal_layout(std::string_view line) {
  return "('" + std::string(line) + "')";
}

template <typename Form>
services::RunEnded write_form_and_exit(MenuState& menu, const Form& form) {
  services::OPEN(menu.run, kHandOffUnit, services::name_text(kBatchFileName));
  for (std::string_view line : form) {
    services::WRITE(menu.run, kHandOffUnit, Layout{literal_layout(line)});
  }
  services::CLOSE(menu.run, kHandOffUnit);
  return services::EXIT(menu.run);
}

}  // namespace

Outcome run_action(MenuState& menu) {
  services::WRITE(menu.run, kLayoutConsole,
                  Layout{"('Execute ',6A6,' ?    Y or N')"},
                  {menu.DESC[menu.SEL - 1]});
  const Answer answer = CONFIRM(menu);
  if (answer.ended) {
    return answer.ended;
  }
  if (!answer.is_yes) {
    return std::nullopt;
  }
  // The command comes from the file as it is now, not from PATH: a change
  // made earlier in this run is what runs. The second read replaces the
  // description that the first one brought.
  services::OPEN(menu.run, kEntryUnit, entry_file_name(menu, menu.SEL));
  services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.CMD});
  services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.CMD});
  services::CLOSE(menu.run, kEntryUnit);
  services::DELETE(menu.run, services::name_text(kBatchFileName));
  services::OPEN(menu.run, kHandOffUnit, services::name_text(kBatchFileName));
  // The Run form: the command's field from its six words, then the lines
  // that start the menu again.
  services::WRITE(menu.run, kHandOffUnit, Layout{"(6A6)"}, {menu.CMD});
  for (const std::string_view line : hand_off::kRunFormTail) {
    services::WRITE(menu.run, kHandOffUnit, Layout{literal_layout(line)});
  }
  services::CLOSE(menu.run, kHandOffUnit);
  return services::EXIT(menu.run);
}

services::RunEnded help_action(MenuState& menu) {
  services::CLRSCR(menu.run);
  // An older, longer file keeps its bytes behind the new block.
  return write_form_and_exit(menu, hand_off::kHelpForm);
}

services::RunEnded exit_action(MenuState& menu) {
  services::DELETE(menu.run, services::name_text(kBatchFileName));
  services::CLRSCR(menu.run);
  return write_form_and_exit(menu, hand_off::kExitForm);
}

}  // namespace korva::menu
