/*
 * Sleeps in one poll on both standard input and the descriptor of the held signals, until either
 * is ready or the limit runs out. A signal is looked at before the input, so it wins when both are
 * ready. Once a key's first byte is read, the bytes that follow closely are drained.
 */
#include "wrapper/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace korva::wrapper {

namespace {

// A function key sends several bytes; the ones after the first would reach
// the menu as keys of their own, so they are read and dropped here.
void drop_rest_of_key() {
  constexpr int kMomentMs = 30;
  constexpr int kMostReads = 64;
  char bytes[64];
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // Ends at the first 30 ms of silence; the bound of 64 reads, 4096 bytes at most, stops input
  // that never pauses from holding korva here.
  for (int reads = 0; reads < kMostReads; ++reads) {
    if (poll(&input, 1, kMomentMs) <= 0 ||
        ::read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
      return;
    }
  }
}

}  // namespace

KeyWait wait_for_key_or_signal(HeldSignals& held, int limit_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(limit_seconds);
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {held.fd(), POLLIN, 0}};
  for (;;) {
    int timeout_ms = -1;
    if (limit_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      // A deadline just passed would give a negative number, which poll takes as no limit.
      timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    const int ready = poll(watched, 2, timeout_ms);
    if (ready == 0) {
      return {.has_timed_out = true};
    }
    if (ready < 0) {
      if (errno == EINTR) {
        // The next round works out the time left from the fixed deadline, so interruptions do not
        // lengthen the wait.
        continue;
      }
      return {};
    }
    if (watched[1].revents != 0) {
      return {.ending_signal = held.take()};
    }
    if (watched[0].revents != 0) {
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) == 1) {
        drop_rest_of_key();
      }
      return {};
    }
  }
}

}  // namespace korva::wrapper
