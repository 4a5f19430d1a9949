// Finding the menu program beside korva or in its install location.
#include "wrapper/menu_location.h"

#include <algorithm>
#include <system_error>

#include "hand_off/hand_off_contract.h"
#include "terminal/visible_text.h"

namespace korva::wrapper {

using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

constexpr char kMenuProgram[] = "korva-menu";

// Links are followed, so a link to an executable file counts. A missing file or a failed look is a
// plain no, without an exception.
bool is_executable_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    return false;
  }
  constexpr fs::perms kAnyExecute =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // One execute bit of the three is enough; whether this user is the one who may run it is not
  // asked, so a start can still fail.
  return (status.permissions() & kAnyExecute) != fs::perms::none;
}

}  // namespace

std::vector<fs::path> menu_program_candidates(
    const fs::path& korva_executable) {
  std::vector<fs::path> candidates;
  // With an empty path the parent would be empty too, and the candidates would be relative names,
  // looked up in whatever directory korva stands in.
  if (!korva_executable.empty()) {
    const fs::path own_directory = korva_executable.parent_path();
    candidates.push_back(own_directory / kMenuProgram);
    // Normalized by text alone, without a look at the disk: a relative part of "../libexec" would
    // turn /usr/bin into /usr/libexec. Without this the comparison below could not match the
    // installed path.
    candidates.push_back(
        (own_directory / KORVA_RELATIVE_LIBEXECDIR / kMenuProgram)
            .lexically_normal());
  }
  const fs::path installed = fs::path(KORVA_INSTALL_LIBEXECDIR) / kMenuProgram;
  // When korva runs from its install location both ways can lead to the same path, which is then
  // tried and named in messages once.
  if (std::find(candidates.begin(), candidates.end(), installed) ==
      candidates.end()) {
    candidates.push_back(installed);
  }
  return candidates;
}

std::vector<fs::path> installed_help_candidates(
    const fs::path& korva_executable) {
  std::vector<fs::path> candidates;
  if (!korva_executable.empty()) {
    candidates.push_back((korva_executable.parent_path() /
                          KORVA_RELATIVE_HELP_DIR / hand_off::kHelpFileName)
                             .lexically_normal());
  }
  const fs::path installed =
      fs::path(KORVA_INSTALL_HELP_DIR) / hand_off::kHelpFileName;
  if (std::find(candidates.begin(), candidates.end(), installed) ==
      candidates.end()) {
    candidates.push_back(installed);
  }
  return candidates;
}

std::optional<fs::path> find_menu_program(
    const std::vector<fs::path>& candidates) {
  // The order of the list decides: a menu beside korva is taken before an installed one.
  for (const fs::path& candidate : candidates) {
    if (is_executable_file(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string describe_candidates(const std::vector<fs::path>& candidates) {
  std::string text;
  for (const fs::path& candidate : candidates) {
    text += (text.empty() ? "" : ", ") + shown_name(candidate);
  }
  return text;
}

}  // namespace korva::wrapper
