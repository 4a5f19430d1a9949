// write_all against real pipes and files: partial writes, a reader that has
// gone, a non-blocking descriptor that is full for a while or for good.
#include "host/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

using korva::test_support::TempDir;

struct Pipe {
  std::array<int, 2> ends{-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends.data()), 0); }
  ~Pipe() {
    for (int fd : ends) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  void close_end(int which) {
    close(ends[which]);
    ends[which] = -1;
  }
};

std::string drain(int fd) {
  std::string read_back;
  std::array<char, 4096> chunk{};
  ssize_t n = 0;
  while ((n = read(fd, chunk.data(), chunk.size())) > 0) {
    read_back.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return read_back;
}

// More than a pipe holds, so the writes are cut short while a reader drains.
const std::string kLargeText = [] {
  std::string text;
  for (int i = 0; text.size() < 1'000'000; ++i) {
    text += std::to_string(i) + ",";
  }
  return text;
}();

TEST(WriteAll, GoesOnAfterShortWritesUntilEverythingIsWritten) {
  for (const bool is_non_blocking : {false, true}) {
    SCOPED_TRACE(is_non_blocking ? "non-blocking" : "blocking");
    Pipe pipe;
    if (is_non_blocking) {
      fcntl(pipe.ends[1], F_SETFL, O_NONBLOCK);
    }
    std::string read_back;
    std::thread reader([&] { read_back = drain(pipe.ends[0]); });
    EXPECT_EQ(write_all(pipe.ends[1], kLargeText), std::nullopt);
    pipe.close_end(1);
    reader.join();
    EXPECT_EQ(read_back, kLargeText);
  }
}

TEST(WriteAll, SaysWhyWhenTheReaderHasGone) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGPIPE, &ignore, &before);
  Pipe pipe;
  pipe.close_end(0);
  EXPECT_EQ(write_all(pipe.ends[1], "lost"), (SystemError{kWriteStep, EPIPE}));
  sigaction(SIGPIPE, &before, nullptr);
}

TEST(WriteAll, GivesUpOnADescriptorThatStaysFull) {
  Pipe pipe;
  fcntl(pipe.ends[1], F_SETFL, O_NONBLOCK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(write_all(pipe.ends[1], kLargeText),
            (SystemError{kWriteStep, EAGAIN}));
  // It waited for the reader before it gave up, instead of losing the rest
  // at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(900));
}

TEST(WriteAllAt, WritesAtTheOffsetAndLeavesTheRest) {
  TempDir dir;
  const std::string path = dir.path() / "FILE";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_all(fd, "0123456789"), std::nullopt);
  const std::vector<unsigned char> patch = {'a', 'b', 'c'};
  EXPECT_EQ(write_all_at(fd, patch, 4), std::nullopt);
  close(fd);
  EXPECT_EQ(dir.read_file("FILE"), "0123abc789");
}

}  // namespace
}  // namespace korva::host
