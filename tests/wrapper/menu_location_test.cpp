// Where korva looks for the menu program, and which file it takes.
#include "wrapper/menu_location.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;

// Three places are tried in order: the directory of korva itself, then a korva directory under the
// same prefix, then a fixed location that does not depend on the argument.
TEST(MenuProgramCandidates, BesideKorvaThenTheInstallLayoutRelativeToIt) {
  const auto candidates = menu_program_candidates("/opt/k/bin/korva");
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], "/opt/k/bin/korva-menu");
  EXPECT_EQ(candidates[1].filename(), "korva-menu");
  EXPECT_EQ(candidates[1].parent_path().filename(), "korva");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(candidates[1].string().rfind("/opt/k/", 0), 0u);
  EXPECT_EQ(candidates[2].filename(), "korva-menu");
  EXPECT_TRUE(candidates[2].is_absolute());

  // Without its own path korva has only the fixed install location.
  EXPECT_EQ(menu_program_candidates({}), (std::vector{candidates[2]}));
}

TEST(FindMenuProgram, TakesTheFirstExecutableFile) {
  test_support::TempDir directory;
  const fs::path plain = directory.path() / "plain";
  const fs::path folder = directory.path() / "folder";
  const fs::path program = directory.path() / "program";
  directory.write_file("plain", "");
  directory.write_file("program", "");
  // A directory normally has execute bits too, so a check of permissions alone would take this
  // one.
  fs::create_directory(folder);
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path missing = directory.path() / "missing";

  // The three entries before program each fail for a different reason: not there, not executable,
  // not a file.
  EXPECT_EQ(find_menu_program({missing, plain, folder, program}), program);
  EXPECT_EQ(find_menu_program({missing, plain, folder}), std::nullopt);
  EXPECT_EQ(describe_candidates({plain, folder}),
            plain.string() + ", " + folder.string());
}

}  // namespace
}  // namespace korva::wrapper
