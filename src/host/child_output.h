// A child run for what it writes (sshd -T for the account check): its
// standard output and error output read through pipes to their ends, and
// its end waited for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/child_start.h"
#include "host/system_error.h"

namespace korva::host {

// What a child wrote and how it ended.
struct ChildOutput {
  int status = -1;     // as waitpid gives it
  std::string out;     // its standard output
  std::string errors;  // its error output
};

// The steps a run can fail at besides a start's (child_start.h).
inline constexpr std::string_view kMakePipeStep = "make a pipe";
inline constexpr std::string_view kWaitStep = "wait for the child";

// Starts `start` with its standard output and error output on pipes of
// this process (after the redirects it names), reads both to their ends
// and waits for it, SIGCHLD at its default meanwhile. Of each output, a
// block at a time is kept while less than `kept` bytes are; the rest is
// read and dropped, so that the child is never stopped on a full pipe.
// Fails at kMakePipeStep, a start's steps or kWaitStep.
OrSystemError<ChildOutput> run_for_output(ChildStart start, std::size_t kept);

}  // namespace korva::host
