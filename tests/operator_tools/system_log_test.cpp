// The real system log on real sockets in a temporary directory: the line as
// a daemon receives it, a daemon that went away and came back, one that
// takes nothing (a datagram socket nobody reads, filled), and a signal that
// ends korva while a line waits.
#include "operator_tools/system_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>

#include "operator_tools/audit_log.h"
#include "support/recording_system_log.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"

namespace korva::operator_tools {
namespace {

// A datagram socket bound at `path`, as a log daemon's; closed at the end.
class DaemonSocket {
 public:
  explicit DaemonSocket(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address),
              0);
  }
  ~DaemonSocket() { ::close(fd_); }
  DaemonSocket(const DaemonSocket&) = delete;
  DaemonSocket& operator=(const DaemonSocket&) = delete;

  // The next datagram, waiting for none.
  std::string take() {
    char buffer[8192];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count))
                     : "";
  }

 private:
  int fd_ = -1;
};

// Fills the socket at `path` from another socket until it takes no more.
void fill(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address),
            0);
  const std::string filler(512, 'x');
  while (::send(fd, filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
  }
  ::close(fd);
}

sigset_t just(int number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  return set;
}

TEST(HostSystemLog, SendsTheLineAsSyslogDoes) {
  test_support::TempDir directory;
  const std::string path = (directory.path() / "log").string();
  DaemonSocket daemon(path);
  HostSystemLog log(just(SIGTERM), kLogWaitLimit, path);
  EXPECT_EQ(log.write("start user=\"op\""), LogDelivery::kSent);
  const std::string received = daemon.take();
  // authpriv.info is 10 * 8 + 6.
  const std::regex form(R"(<86>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d korva\[)" +
                        std::to_string(::getpid()) + R"(\]: start user="op")");
  EXPECT_TRUE(std::regex_match(received, form)) << received;
}

TEST(HostSystemLog, ADaemonThatComesBackGetsTheNextLine) {
  test_support::TempDir directory;
  const std::string path = (directory.path() / "log").string();
  HostSystemLog log(just(SIGTERM), kLogWaitLimit, path);
  EXPECT_EQ(log.write("lost"), LogDelivery::kNoDaemon);
  {
    DaemonSocket daemon(path);
    EXPECT_EQ(log.write("one"), LogDelivery::kSent);
    EXPECT_TRUE(daemon.take().ends_with("]: one"));
  }
  // Restarted: a new socket at the same place.
  DaemonSocket daemon(path);
  EXPECT_EQ(log.write("two"), LogDelivery::kSent);
  EXPECT_TRUE(daemon.take().ends_with("]: two"));
}

// A daemon that takes nothing holds a line no longer than the wait limit,
// and a signal that is to end korva ends the wait at once, staying pending
// for the runner.
TEST(HostSystemLog, AStalledDaemonDropsTheLineAfterTheLimitOrASignal) {
  test_support::TempDir directory;
  const std::string path = (directory.path() / "log").string();
  DaemonSocket daemon(path);
  fill(path);
  HostSystemLog log(just(SIGUSR1), std::chrono::milliseconds(100), path);
  EXPECT_EQ(log.write("start"), LogDelivery::kStalled);
  // The next line is not held again while the daemon stalls.
  EXPECT_EQ(log.write("end"), LogDelivery::kStillStalled);

  sigset_t before;
  const sigset_t usr1 = just(SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr1, &before), 0);
  HostSystemLog patient(usr1, std::chrono::hours(1), path);
  ::raise(SIGUSR1);
  EXPECT_EQ(patient.write("start"), LogDelivery::kInterrupted);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
  siginfo_t info{};
  const timespec no_wait{};
  EXPECT_EQ(sigtimedwait(&usr1, &info, &no_wait), SIGUSR1);
  sigprocmask(SIG_SETMASK, &before, nullptr);

  // Room again: the next line goes.
  while (!daemon.take().empty()) {
  }
  EXPECT_EQ(log.write("end"), LogDelivery::kSent);
  // Taken once, the next stall holds a line again.
  fill(path);
  EXPECT_EQ(log.write("start"), LogDelivery::kStalled);
}

// A line the daemon would not take is dropped with a warning on the
// terminal; one with no daemon at all is lost quietly, as before.
TEST(AuditLogWarnings, ADroppedLineIsToldOnTheTerminal) {
  struct Case {
    LogDelivery delivery;
    std::string_view why;  // empty: no warning
  };
  const Case kCases[] = {
      {LogDelivery::kSent, ""},
      {LogDelivery::kNoDaemon, ""},
      {LogDelivery::kStalled, "took no line for 2 seconds"},
      {LogDelivery::kInterrupted, "took no line before korva was told to end"},
      {LogDelivery::kStillStalled, "still takes no line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why));
    RecordingSystemLog log;
    log.delivery = c.delivery;
    std::ostringstream warnings;
    AuditLog audit(log, {"op", 1, "none", "/m", ""},
                   std::chrono::steady_clock::now, Output(warnings));
    audit.started('A', "df");
    EXPECT_EQ(warnings.str(),
              c.why.empty()
                  ? std::string()
                  : "korva: warning: the system log " + std::string(c.why) +
                        "; the audit log's start line was dropped\n");
  }
}

}  // namespace
}  // namespace korva::operator_tools
