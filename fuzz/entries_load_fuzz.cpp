// libFuzzer target for loading the ten entries: arbitrary bytes as the entry
// files A to J, then the menu started on them and ended with F7. The input is
// cut at each FEh byte: the pieces are files A, B, ... in turn, and a letter
// with no piece has no file. Checks that loading never crashes, that the run
// ends (a scripted console cannot hang), and that a run ending well has
// written the hand-off file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/run_menu.h"
#include "support/memory_disk.h"
#include "support/scripted_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  korva::platform::MemoryDisk disk;
  char letter = 'A';
  std::vector<korva::platform::Byte> piece;
  for (std::size_t at = 0; at <= size && letter <= 'J'; ++at) {
    if (at == size || data[at] == 0xFE) {
      disk.files[std::string(1, letter++)] = piece;
      piece.clear();
    } else {
      piece.push_back(data[at]);
    }
  }
  korva::platform::ScriptedConsole console("F7");
  const int exit_code = korva::menu::run_menu(console, disk);
  if (exit_code == 0 && !disk.files.contains("0Z.BAT")) {
    std::abort();  // F7 ends the menu only after writing the hand-off file
  }
  return 0;
}
