// The system log as korva's audit log sees it: one line at a time, sent to
// the log daemon's socket (facility authpriv, ident "korva") by the real one
// and kept in memory by the one for tests (support/recording_system_log.h).
// A log that cannot be reached loses the line, and one that does not take
// it waits a bounded time: the log never stops korva.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>

#include "host/unique_fd.h"

namespace korva::operator_tools {

// Where syslog(3) sends its lines.
inline constexpr char kSystemLogSocket[] = "/dev/log";

// How long a line that the log daemon does not take at once may wait for
// it before it is dropped.
inline constexpr std::chrono::milliseconds kLogWaitLimit{2000};

// What became of a line.
enum class LogDelivery {
  kSent,
  kNoDaemon,     // nobody listens: lost, as where no log runs at all
  kStalled,      // the daemon took nothing within the wait limit: dropped
  kInterrupted,  // a signal that ends korva came while it waited: dropped
  // The daemon took no line the last time either: dropped without a wait.
  kStillStalled,
};

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Sends one line.
  virtual LogDelivery write(std::string_view line) = 0;
};

// Sends each line as syslog(3) would (priority authpriv.info, the time,
// "korva[PID]: "), but never blocks: a line the daemon does not take at
// once waits for room up to `wait_limit`, and a signal of `ending` that
// arrives meanwhile (held back, as the runner holds them) ends the wait at
// once and stays pending for the runner to act on. Once a line has been
// dropped so, the next ones are tried without a wait until the daemon takes
// one again: a stalled daemon holds the menu once, not at every line.
class HostSystemLog final : public SystemLog {
 public:
  explicit HostSystemLog(const sigset_t& ending,
                         std::chrono::milliseconds wait_limit = kLogWaitLimit,
                         std::string socket = kSystemLogSocket);
  ~HostSystemLog() override;
  HostSystemLog(const HostSystemLog&) = delete;
  HostSystemLog& operator=(const HostSystemLog&) = delete;
  LogDelivery write(std::string_view line) override;

 private:
  bool connect_socket();
  LogDelivery wait_for_room(std::chrono::steady_clock::time_point deadline);

  sigset_t ending_{};
  std::chrono::milliseconds wait_limit_;
  std::string socket_;
  host::UniqueFd fd_{-1};
  bool is_stream_ = false;
  bool has_stalled_ = false;
};

// True when a system log daemon listens at `socket` (a datagram or a stream
// socket, as syslog(3) tries them): a line sent now would arrive.
bool can_reach_system_log(const char* socket = kSystemLogSocket);

}  // namespace korva::operator_tools
