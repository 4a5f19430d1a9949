// DirectoryListing on a real directory: every name once, the caller's
// descriptor left where it was, and nothing left open however it ends.
#include "host/directory_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "host/unique_fd.h"
#include "support/temp_dir.h"

namespace korva::host {
namespace {

using korva::test_support::TempDir;

// The lowest descriptor free now: the one the next open takes.
int lowest_free_descriptor() {
  const UniqueFd probe(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return probe.get();
}

TEST(DirectoryListingTest, GivesEveryNameAndClosesWhatItOpened) {
  const TempDir dir;
  dir.write_file("A", "");
  dir.write_file("b.txt", "");
  const UniqueFd directory(
      ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int free_before = lowest_free_descriptor();
  std::set<std::string> names;
  {
    DirectoryListing listing(directory.get());
    ASSERT_TRUE(listing.is_open());
    while (const auto name = listing.next()) {
      names.emplace(*name);
    }
    EXPECT_FALSE(listing.next());
    EXPECT_EQ(listing.failure(), std::nullopt);
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "A", "b.txt"}));
  EXPECT_EQ(lowest_free_descriptor(), free_before);
  // The caller's own descriptor was not read from.
  EXPECT_EQ(::lseek(directory.get(), 0, SEEK_CUR), 0);
}

TEST(DirectoryListingTest, NoDirectoryListsNothing) {
  const TempDir dir;
  dir.write_file("plain", "x");
  const UniqueFd file(
      ::open((dir.path() / "plain").c_str(), O_RDONLY | O_CLOEXEC));
  const int free_before = lowest_free_descriptor();
  struct Case {
    int fd;
    int error;
  };
  for (const Case c : {Case{file.get(), ENOTDIR}, Case{-1, EBADF}}) {
    DirectoryListing listing(c.fd);
    EXPECT_FALSE(listing.is_open());
    EXPECT_EQ(listing.failure(), (SystemError{kOpenStep, c.error}));
    EXPECT_FALSE(listing.next());
  }
  EXPECT_EQ(lowest_free_descriptor(), free_before);
}

}  // namespace
}  // namespace korva::host
