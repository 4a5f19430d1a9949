// The system log as korva's audit log sees it: one line at a time, sent
// with syslog(3) (facility authpriv, ident "korva") by the real one and kept
// in memory by the one for tests. A log that cannot be reached loses the
// line and never stops korva.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva::wrapper {

// Where syslog(3) sends its lines.
inline constexpr char kSystemLogSocket[] = "/dev/log";

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Sends one line; gives no answer, since korva goes on either way.
  virtual void write(std::string_view line) = 0;
};

// syslog(3), at priority authpriv.info, with korva's process id.
class HostSystemLog final : public SystemLog {
 public:
  HostSystemLog();
  ~HostSystemLog() override;
  HostSystemLog(const HostSystemLog&) = delete;
  HostSystemLog& operator=(const HostSystemLog&) = delete;
  void write(std::string_view line) override;
};

// Keeps every line, for tests.
class RecordingSystemLog final : public SystemLog {
 public:
  void write(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// True when a system log daemon listens at `socket` (a datagram or a stream
// socket, as syslog(3) tries them): a line sent now would arrive.
bool can_reach_system_log(const char* socket = kSystemLogSocket);

}  // namespace korva::wrapper
