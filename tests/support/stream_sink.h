// The sink that a std::ostream is, for the tests: with this header in view,
// a test passes its std::ostringstream wherever korva takes an Output.
#pragma once

#include <ostream>
#include <string_view>

#include "operator_tools/output.h"

namespace korva::operator_tools {

class StreamSink final : public OutputSink {
 public:
  explicit StreamSink(std::ostream& stream) : stream_(stream) {}
  void write(std::string_view text) override { stream_ << text; }
  bool flush() override { return static_cast<bool>(stream_.flush()); }

 private:
  std::ostream& stream_;
};

}  // namespace korva::operator_tools
