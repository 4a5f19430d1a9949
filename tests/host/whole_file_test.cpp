// A file read whole, past any block, and the step a failure is at.
#include "host/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <variant>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

using test_support::TempDir;

TEST(ReadWholeFile, ReadsEveryByteOrSaysWhichStepFailed) {
  TempDir place;
  const std::string long_text(10000, 'x');
  place.write_file("long", long_text + '\x1a' + "after the mark");
  place.write_file("empty", "");
  EXPECT_EQ(std::get<std::string>(read_whole_file(place.path() / "long")),
            long_text + '\x1a' + "after the mark");
  EXPECT_EQ(std::get<std::string>(read_whole_file(place.path() / "empty")), "");
  EXPECT_EQ(std::get<SystemError>(read_whole_file(place.path() / "missing")),
            (SystemError{kOpenStep, ENOENT}));
  EXPECT_EQ(std::get<SystemError>(read_whole_file(place.path())),
            (SystemError{kReadStep, EISDIR}));
}

// The rest of an open file, read to its end where it keeps within the
// bound and given up as too long (nothing kept) once it runs past it.
TEST(ReadToEnd, ReadsToTheEndWithinTheBound) {
  TempDir place;
  const std::string long_text(10000, 'x');
  place.write_file("long", long_text);
  struct Case {
    std::size_t bound;
    std::size_t skipped;  // bytes read before the call
    bool is_too_long;
  };
  for (const Case& c :
       {Case{10000, 0, false}, Case{9999, 0, true}, Case{20000, 0, false},
        Case{0, 0, true}, Case{5000, 5000, false}, Case{4999, 5000, true}}) {
    SCOPED_TRACE(std::to_string(c.bound) + " after " +
                 std::to_string(c.skipped));
    const UniqueFd file(
        ::open((place.path() / "long").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.is_open());
    ASSERT_EQ(::lseek(file.get(), static_cast<off_t>(c.skipped), SEEK_SET),
              static_cast<off_t>(c.skipped));
    const OrSystemError<BoundedBytes> read = read_to_end(file, c.bound);
    ASSERT_TRUE(std::holds_alternative<BoundedBytes>(read));
    const BoundedBytes& bytes = std::get<BoundedBytes>(read);
    EXPECT_EQ(bytes.is_too_long, c.is_too_long);
    EXPECT_EQ(bytes.bytes, c.is_too_long ? "" : long_text.substr(c.skipped));
  }
  const UniqueFd directory(
      ::open(place.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(std::get<SystemError>(read_to_end(directory, 100)),
            (SystemError{kReadStep, EISDIR}));
}

}  // namespace
}  // namespace korva::host
