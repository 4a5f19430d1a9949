// PAUSE's wait: the terminal and the held ending signals polled together,
// then the key read whole as the key's end says, so that none of its bytes
// reaches the menu.
#include "host/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace korva::host {

void take_one_key(int fd, KeyEnd& key_end) {
  // More than any key sends: a stream of bytes that never ends a key
  // still ends the read.
  constexpr int kMostBytes = 1024;
  pollfd input{fd, POLLIN, 0};
  for (int bytes = 0; bytes < kMostBytes; ++bytes) {
    std::uint8_t byte = 0;
    if (::read(fd, &byte, 1) != 1) {
      return;
    }
    key_end.feed(byte);
    // Until the key is whole, or the terminal has paused long enough to
    // settle it.
    for (;;) {
      const std::optional<int> wait = key_end.ms_to_wait();
      if (!wait) {
        return;
      }
      const int ready = poll(&input, 1, *wait);
      if (ready > 0) {
        break;
      }
      if (ready < 0 && errno != EINTR) {
        return;
      }
      if (ready == 0) {
        key_end.elapsed(*wait);
      }
    }
  }
}

KeyWait wait_for_key_or_signal(HeldSignals& held, int limit_seconds,
                               KeyEnd& key_end) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(limit_seconds);
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {held.fd(), POLLIN, 0}};
  for (;;) {
    int timeout_ms = -1;
    if (limit_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    const int ready = poll(watched, 2, timeout_ms);
    if (ready == 0) {
      return {.has_timed_out = true};
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {};
    }
    if (watched[1].revents != 0) {
      return {.ending_signal = held.take()};
    }
    if (watched[0].revents != 0) {
      take_one_key(STDIN_FILENO, key_end);
      return {};
    }
  }
}

}  // namespace korva::host
