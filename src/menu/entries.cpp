// Entry files: two records, the description and the command, each read into
// six words with "(6A6)"; longer lines lose their tail.
#include "menu/entries.h"

#include <span>

#include "services/records.h"

namespace korva::menu {

using services::Layout;

services::NameText entry_file_name(const MenuState& menu, int n) {
  const auto table = std::as_bytes(std::span(menu.LETTER));
  const auto rest = table.subspan((n - 1) * sizeof(Word));
  return {reinterpret_cast<const services::Byte*>(rest.data()), rest.size()};
}

void load_entries(MenuState& menu) {
  for (int n = 1; n <= kEntryCount; ++n) {
    services::OPEN(menu.run, kEntryUnit, entry_file_name(menu, n));
    services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.DESC[n - 1]});
    services::READ(menu.run, kEntryUnit, Layout{"(6A6)"}, {menu.PATH[n - 1]});
    services::CLOSE(menu.run, kEntryUnit);
  }
}

}  // namespace korva::menu
