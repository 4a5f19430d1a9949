// korva-menu: the menu program on the real terminal and the current
// directory. Takes no arguments and reads no settings; the entry files are
// its only data.
#include <iostream>
#include <string>

#include "menu/run_menu.h"
#include "platform/host_disk.h"
#include "platform/terminal_console.h"

int main() {
  std::string why_not;
  auto console = korva::platform::TerminalConsole::open(why_not);
  if (!console) {
    std::cerr << "korva-menu: " << why_not << '\n';
    return 255;
  }
  korva::platform::HostDisk disk(".");
  return korva::menu::run_menu(*console, disk);
}
