// A whole run of the menu in-process: load ten entry files, draw the main
// screen, move the pointer through all ten entries and leave with F7, which
// writes 0Z.BAT. The figure is the time from start to the menu's end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_disk.h"
#include "menu/run_menu.h"
#include "support/scripted_console.h"

namespace {

std::string entry_file(int n) {
  std::string description = "Entry number " + std::to_string(n);
  std::string command = "echo " + std::to_string(n);
  description.resize(36, ' ');
  command.resize(36, ' ');
  std::string bytes = description + "\r\n" + command + "\r\n";
  bytes.resize(128, '\x1A');
  return bytes;
}

void BM_WholeMenuRun(benchmark::State& state) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "korva-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::filesystem::path directory = pattern;
  for (int n = 0; n < 10; ++n) {
    std::ofstream(directory / std::string(1, static_cast<char>('A' + n)),
                  std::ios::binary)
        << entry_file(n + 1);
  }
  const auto script = korva::pc::parse_key_script(
      "Down Down Down Down Down Down Down Down Down Down Up F7");
  for (auto _ : state) {
    korva::pc::ScriptedConsole console(script);
    korva::host::HostDisk disk(directory);
    const int exit_code = korva::menu::run_menu(console, disk);
    if (exit_code != 0) {
      state.SkipWithError("the menu did not end with exit code 0");
      break;
    }
  }
  std::filesystem::remove_all(directory);
}
BENCHMARK(BM_WholeMenuRun)->Unit(benchmark::kMicrosecond);

}  // namespace
