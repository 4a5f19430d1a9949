// libFuzzer target for the batch interpreter's reading side: any bytes as a
// hand-off batch file, split into lines, each line classified. Aborts when a
// line keeps a line end, a 1Ah or a trailing blank, or when a command's
// argument is not part of its line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wrapper/batch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : korva::wrapper::batch_lines(bytes)) {
    if (line.find_first_of("\r\n\x1A") != std::string::npos) {
      std::abort();
    }
    if (!line.empty() && line.back() == ' ') {
      std::abort();
    }
    const korva::wrapper::BatchLine parsed =
        korva::wrapper::parse_batch_line(line);
    const std::string_view argument = parsed.argument;
    if (!argument.empty() &&
        (argument.data() < line.data() ||
         argument.data() + argument.size() > line.data() + line.size())) {
      std::abort();
    }
  }
  return 0;
}
