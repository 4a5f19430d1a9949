// A system log for tests: keeps every line it is given, and answers each
// write as the test says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operator_tools/system_log.h"

namespace korva::operator_tools {

class RecordingSystemLog final : public SystemLog {
 public:
  LogDelivery write(std::string_view line) override {
    lines_.emplace_back(line);
    return delivery;
  }
  const std::vector<std::string>& lines() const { return lines_; }
  // What every write answers.
  LogDelivery delivery = LogDelivery::kSent;

 private:
  std::vector<std::string> lines_;
};

}  // namespace korva::operator_tools
