// What the services tests share: one run over a scripted console and a
// temporary directory (behind a disk that fails on demand), and a way to
// run a piece of a program and see how its run ended.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "host/host_disk.h"
#include "services/run_state.h"
#include "support/faulty_disk.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace korva::services {

struct Rig {
  explicit Rig(std::string_view script = "") : console(script) {}

  // The bytes the program put on the console, as text.
  std::string output() const {
    return {console.output().begin(), console.output().end()};
  }

  test_support::TempDir dir;
  host::HostDisk host_disk{dir.path()};
  pc::FaultyDisk disk{host_disk};
  pc::ScriptedConsole console;
  RunState run{console, disk};
};

// The exit code that the run ended with: thrown (a run-time error), or
// returned by a `body` that ends with EXIT's end; -1 if `body` returned
// nothing.
template <typename Body>
int exit_code_of(Body&& body) {
  try {
    if constexpr (std::is_same_v<decltype(body()), RunEnded>) {
      return body().exit_code;
    } else {
      body();
    }
  } catch (const RunEnded& ended) {
    return ended.exit_code;
  }
  return -1;
}

// What the run-time error report puts on the console for `message`.
inline std::string report(std::string_view message) {
  return "\r\n\r\nRuntime error: " + std::string(message) +
         "\r\n\r\nPgm was executing line ???? in routine MAIN  \r\n\r\n";
}

}  // namespace korva::services
