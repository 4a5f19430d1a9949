// The one shape of a failure in the host: the step that failed and the
// errno it gave. The host never words a failure for people; whoever shows
// it (korva's Problem, operator_tools/problem.h) does, from these two.
#pragma once

#include <cerrno>
#include <optional>
#include <string_view>
#include <variant>

namespace korva::host {

struct SystemError {
  // What was being done when it failed: one of the step names a header of
  // the host declares (kOpenStep, kEnterDirectoryStep, ...), so that a
  // caller can tell the steps apart by comparing with them.
  std::string_view step;
  int error = 0;  // the errno
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// A value, or why it could not be had; a function with no value to give
// returns std::optional<SystemError>, nothing when it went well.
template <typename T>
using OrSystemError = std::variant<T, SystemError>;

// The failure of `step` that has just set errno.
inline SystemError error_of(std::string_view step) { return {step, errno}; }

// The steps that more than one part of the host fails at.
inline constexpr std::string_view kOpenStep = "open";
inline constexpr std::string_view kReadStep = "read";
inline constexpr std::string_view kCloseStep = "close";

}  // namespace korva::host
