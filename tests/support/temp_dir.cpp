// Temporary directories for tests.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace korva::test_support {

// Makes a fresh directory under the system's temporary directory and deletes the whole tree on
// destruction. File names are joined to the stored path, and binary streams keep bytes such as 0Dh
// 0Ah unchanged. A failed creation throws from the constructor, so the destructor never runs
// without a directory.
TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "korva-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without a filesystem_error, which would end the
  // program if it left a destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write_file(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read_file(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

}  // namespace korva::test_support
