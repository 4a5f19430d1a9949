// A test's directory held as korva holds its own: by descriptor.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include "host/held_directory.h"

namespace korva::test_support {

// The directory at `path`, held; throws where it cannot be opened.
inline host::HeldDirectory held(const std::filesystem::path& path) {
  host::OrSystemError<host::HeldDirectory> directory =
      host::HeldDirectory::open(path);
  if (std::holds_alternative<host::SystemError>(directory)) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return std::get<host::HeldDirectory>(std::move(directory));
}

}  // namespace korva::test_support
