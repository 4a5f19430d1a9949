// Reading a file whole, for a file that the administrator put in place (a
// text installed with korva): no bound, links followed as any name would
// be. Untrusted files are read by text_files.h instead.
#pragma once

#include <filesystem>
#include <string>

#include "host/system_error.h"

namespace korva::host {

// Every byte of the file at `path`. Fails at kOpenStep or kReadStep.
OrSystemError<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace korva::host
