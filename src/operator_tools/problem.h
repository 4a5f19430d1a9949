// How korva's functions say that something failed, and the one place where
// korva's name goes before what it tells the user.
//
// A function that can fail returns std::optional<Problem> (nothing when it
// went well), or std::variant<T, Problem> when it gives something back. A
// Problem's message is the user's words without the program's name:
// report() puts "korva: " before it as it writes the line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "operator_tools/output.h"

namespace korva::operator_tools {

struct Problem {
  std::string message;

  friend bool operator==(const Problem&, const Problem&) = default;
};

// What a function that can fail gives back: its value, or why there is
// none.
template <typename T>
using OrProblem = std::variant<T, Problem>;

// The line korva writes for `message`: "korva: MESSAGE" and a line end. For
// the runner, which writes straight to the standard error descriptor.
inline std::string problem_line(std::string_view message) {
  return "korva: " + std::string(message) + "\n";
}

// Writes problem_line(message) on `to`.
inline void report(Output to, std::string_view message) {
  to << problem_line(message);
}

inline void report(Output to, const Problem& problem) {
  report(to, problem.message);
}

}  // namespace korva::operator_tools
