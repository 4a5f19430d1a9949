// A file read whole, past any block, and the step a failure is at.
#include "host/whole_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korva::host
