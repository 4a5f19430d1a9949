// korva called in the tests as a user or a script calls it: its exit code
// and what it wrote on its two streams, with a runner that only records or
// one the test gives.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "operator_tools/sample_menu.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/program_runner.h"
#include "wrapper/wrapper.h"

namespace korva::test_support {

struct KorvaOutcome {
  int exit_code;
  std::string out;
  std::string errors;
};

inline KorvaOutcome korva(std::vector<std::string> arguments,
                          wrapper::ProgramRunner& runner) {
  std::ostringstream out;
  std::ostringstream errors;
  const int exit_code = wrapper::korva_main(arguments, runner, out, errors);
  return {exit_code, out.str(), errors.str()};
}

inline KorvaOutcome korva(std::vector<std::string> arguments) {
  wrapper::RecordingRunner runner;
  return korva(std::move(arguments), runner);
}

// The sample menu, for a test to change its entries.
inline void make_sample_menu(const TempDir& dir) {
  std::ostringstream ignored;
  ASSERT_FALSE(operator_tools::init_menu(dir.path(), ignored));
}

}  // namespace korva::test_support
