// Golden-file comparison with a readable line-by-line report.
#include "support/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace korva::test_support {
namespace {

// The verdict comes from comparing the two texts whole; the split into lines serves only the
// report of a mismatch. In update mode nothing is compared: the actual text overwrites the golden
// file and the result is a success. Splitting drops the final newline, so texts that differ only
// there fail with a heading and no line below it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

testing::AssertionResult matches_golden(std::string_view relative_path,
                                        const std::string& actual) {
  const std::filesystem::path path =
      std::filesystem::path(KORVA_SOURCE_DIR) / "tests" / relative_path;
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    // Opening a stream for writing does not create missing folders, so they have to exist first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return testing::AssertionSuccess() << "updated " << path;
  }
  // Binary mode, as in the write above, keeps line ends from being translated.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return testing::AssertionFailure()
           << "no golden file " << path << " (run with UPDATE_GOLDEN=1)";
  }
  const std::string expected{std::istreambuf_iterator<char>(in),
                             std::istreambuf_iterator<char>()};
  if (expected == actual) {
    return testing::AssertionSuccess();
  }
  const auto want = lines_of(expected);
  const auto got = lines_of(actual);
  auto failure = testing::AssertionFailure();
  failure << "differs from " << path << ":\n";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w != g) {
      failure << "line " << i + 1 << "\n  expected |" << w << "|\n  actual   |"
              << g << "|\n";
    }
  }
  return failure;
}

}  // namespace korva::test_support
