// Both pipes are polled together, so that a child that fills one while the
// other is read never waits on korva.
#include "host/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <variant>

#include "host/child_signal_guard.h"
#include "host/unique_fd.h"

namespace korva::host {

namespace {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

OrSystemError<Pipe> make_pipe() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) {
    return error_of(kMakePipeStep);
  }
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Reads both ends until each is at its end (or fails), keeping what the
// bound allows.
void read_both(const UniqueFd& out, const UniqueFd& errors,
               std::array<std::string*, 2> texts, std::size_t kept) {
  std::array<pollfd, 2> fds{
      {{out.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}}};
  int open = 2;
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
      } else if (texts[i]->size() < kept) {
        texts[i]->append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

OrSystemError<ChildOutput> run_for_output(ChildStart start, std::size_t kept) {
  OrSystemError<Pipe> out_pipe = make_pipe();
  if (const auto* failure = std::get_if<SystemError>(&out_pipe)) {
    return *failure;
  }
  OrSystemError<Pipe> error_pipe = make_pipe();
  if (const auto* failure = std::get_if<SystemError>(&error_pipe)) {
    return *failure;
  }
  Pipe& out = std::get<Pipe>(out_pipe);
  Pipe& errors = std::get<Pipe>(error_pipe);
  // An ignored SIGCHLD would never let the wait learn how it ended.
  const ChildSignalGuard child_signal;
  start.redirects.push_back({out.write_end.get(), STDOUT_FILENO});
  start.redirects.push_back({errors.write_end.get(), STDERR_FILENO});
  const OrSystemError<pid_t> started = start_child(start);
  if (const auto* failure = std::get_if<SystemError>(&started)) {
    return *failure;
  }
  const pid_t pid = std::get<pid_t>(started);
  // Only the child holds the writing ends now, so its end is theirs.
  out.write_end.close();
  errors.write_end.close();
  ChildOutput output;
  read_both(out.read_end, errors.read_end, {&output.out, &output.errors}, kept);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return error_of(kWaitStep);
    }
  }
  output.status = status;
  return output;
}

}  // namespace korva::host
