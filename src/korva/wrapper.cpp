// The wrapper loop and the command line. A new run of the menu is one more
// turn of a loop, never a nested call, so round trips cost nothing.
#include "korva/wrapper.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "korva/batch.h"
#include "korva/command_line.h"
#include "korva/sample_menu.h"
#include "platform/hand_off_contract.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

using hand_off::kBatchFileName;
// A command line that cannot be used ends with 2, a menu run that leaves no batch file with 1;
// other nonzero codes come from the menu itself.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Gives nothing only when the file cannot be opened; an empty file gives an empty string, so the
// caller can tell a missing batch from an empty one.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string{std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>()};
}

// The directory as the prompt shows it: absolute, without "." or "..".
fs::path full_name(const fs::path& directory) {
  std::error_code error;
  // Resolving symbolic links needs a path that exists; on failure the name is worked out from the
  // text alone, without an exception.
  fs::path name = fs::canonical(directory, error);
  return error ? fs::absolute(directory).lexically_normal() : name;
}

int usage_error(std::ostream& errors, const std::string& message) {
  errors << "korva: " << message << "\n"
         << "Try 'korva --help' for more information.\n";
  return kUsageError;
}

}  // namespace

int run_wrapper(const fs::path& directory, ProgramRunner& runner,
                std::ostream& errors) {
  // Resolved once, so every turn starts the menu, reads the batch and runs it in the same absolute
  // directory.
  const fs::path menu_directory = full_name(directory);
  for (;;) {
    const int exit_code = runner.run_menu(menu_directory);
    // Tested before the batch is read, so a failed menu never runs a batch file left in the
    // directory; a code of 127, for example, is returned unchanged.
    if (exit_code != 0) {
      return exit_code;
    }
    const std::optional<std::string> batch =
        read_file(menu_directory / kBatchFileName);
    if (!batch) {
      errors << "korva: the menu left no " << kBatchFileName << " in "
             << menu_directory.string() << "\n";
      return kFailure;
    }
    // Any end other than kFinished falls through to the next turn, which starts the menu again.
    if (run_batch(*batch, menu_directory, runner) == BatchEnd::kFinished) {
      return 0;
    }
  }
}

int korva_main(std::span<const std::string> arguments, ProgramRunner& runner,
               std::ostream& out, std::ostream& errors) {
  const CommandLine command_line = parse_command_line(arguments);
  switch (command_line.action) {
    case Action::kUsageError:
      return usage_error(errors, command_line.error);
    case Action::kHelp:
      out << usage_text();
      return 0;
    case Action::kVersion:
      out << "korva " << KORVA_VERSION << "\n";
      return 0;
    case Action::kInit:
      // Leaves before the existence checks below, because init_menu creates a missing directory
      // itself.
      return init_menu(command_line.directory, out, errors);
    case Action::kRun:
      break;
  }
  const fs::path directory = command_line.directory.empty()
                                 ? fs::path(".")
                                 : fs::path(command_line.directory);
  // With an error code passed in, both checks give false instead of throwing, so a path that
  // cannot be examined ends as a usage error.
  std::error_code error;
  if (!fs::exists(directory, error)) {
    return usage_error(errors, "no such directory: " + directory.string());
  }
  if (!fs::is_directory(directory, error)) {
    return usage_error(errors, "not a directory: " + directory.string());
  }
  return run_wrapper(directory, runner, errors);
}

}  // namespace korva::wrapper
