// korva: builds the real runner around the menu program found beside this
// executable or where it is installed, and hands over to korva_main; a
// signal that ends korva does so once korva_main has let go of everything.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "korva/menu_location.h"
#include "korva/program_runner.h"
#include "korva/wrapper.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                           argv + argc);
  std::error_code error;
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  const auto candidates = korva::wrapper::menu_program_candidates(
      error ? std::filesystem::path() : self);
  korva::wrapper::PosixProgramRunner runner(
      korva::wrapper::find_menu_program(candidates),
      korva::wrapper::describe_candidates(candidates));
  try {
    return korva::wrapper::korva_main(arguments, runner, std::cout, std::cerr);
  } catch (const korva::wrapper::EndedBySignal& ended) {
    // Everything korva held (the hand-off directory, its lock) is let go.
    std::cout.flush();
    korva::wrapper::PosixProgramRunner::end_by_signal(ended.number);
  }
}
