// Each form of the batch file is a few records on unit 4; CLOSE pads the
// block with 1Ah, so every form is exactly 128 bytes.
#include "menu/hand_off.h"

#include <string_view>

#include "menu/entries.h"
#include "menu/key_loop.h"
#include "services/records.h"
#include "services/screen_keyboard.h"
#include "services/units.h"

namespace korva::menu {
namespace {

using services::Layout;

constexpr std::string_view kBatchFile = "0Z.BAT";

// The Help form shows the help text and calls the wrapper again.
constexpr std::string_view kHelpForm[] = {
    "('ECHO OFF')", "('CLS')", "('TYPE KORVA.HLP')", "('PAUSE')", "('KORVA')",
};

// The Exit form says goodbye and does not call the wrapper.
constexpr std::string_view kExitForm[] = {
    "('ECHO Thank you for using  QEV  Tamberlin Menu')",
    "('ECHO ON')",
};

template <std::size_t N>
[[noreturn]] void write_form_and_exit(MenuState& menu,
                                      const std::string_view (&form)[N]) {
  services::OPEN(menu.run, kHandOffUnit, services::name_text(kBatchFile));
  for (std::string_view line : form) {
    services::WRITE(menu.run, kHandOffUnit, Layout{line});
  }
  services::CLOSE(menu.run, kHandOffUnit);
  services::EXIT(menu.run);
}

}  // namespace

void run_action(MenuState& menu) {
  services::WRITE(menu.run, kLayoutConsole,
                  Layout{"('Execute ',6A6,' ?    Y or N')"},
                  {menu.DESC[menu.SEL - 1]});
  if (!CONFIRM(menu)) {
    return;
  }
  // The command comes from the file as it is now, not from PATH: a change
  // made earlier in this run is what runs. The second read replaces the
  // description that the first one brought.
  services::OPEN(menu.run, kEntryUnit, entry_file_name(menu, menu.SEL));
  services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.CMD});
  services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.CMD});
  services::CLOSE(menu.run, kEntryUnit);
  services::DELETE(menu.run, services::name_text(kBatchFile));
  services::OPEN(menu.run, kHandOffUnit, services::name_text(kBatchFile));
  services::WRITE(menu.run, kHandOffUnit, Layout{"(6A6)"}, {menu.CMD});
  services::WRITE(menu.run, kHandOffUnit, Layout{"('KORVA')"});
  services::CLOSE(menu.run, kHandOffUnit);
  services::EXIT(menu.run);
}

void help_action(MenuState& menu) {
  services::CLRSCR(menu.run);
  // An older, longer file keeps its bytes behind the new block.
  write_form_and_exit(menu, kHelpForm);
}

void exit_action(MenuState& menu) {
  services::DELETE(menu.run, services::name_text(kBatchFile));
  services::CLRSCR(menu.run);
  write_form_and_exit(menu, kExitForm);
}

}  // namespace korva::menu
