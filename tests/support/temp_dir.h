// A temporary directory for one test, removed with everything in it when the
// test ends, and small helpers to put and read files there as exact bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korva::test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write_file(std::string_view name, std::string_view bytes) const;
  // The file's exact bytes; empty if it does not exist.
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace korva::test_support
