// Record layouts: the notation of literals, A fields with repeat counts and
// Z, scanned item by item while a call runs. Knows nothing of units or of the
// list; the records module drives it and turns a fault into the report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/values.h"

namespace korva::services {

enum class LayoutItemKind {
  kLiteral,    // fixed text for the record
  kField,      // an A field: moves `width` characters of one word
  kNoLineEnd,  // Z: the record ends without its line end
  kRecordEnd,  // the closing parenthesis: the record ends
  kFault,      // the scan met something that is no item
};

struct LayoutItem {
  LayoutItemKind kind = LayoutItemKind::kFault;
  // kLiteral: its bytes, each '' taken as one '; in the layout text, or in
  // the scanner where it held '' (until the scanner's next item).
  std::string_view literal;
  int width = 0;  // kField: 1 to 6

  friend bool operator==(const LayoutItem&, const LayoutItem&) = default;
};

constexpr int kMaxFieldWidth = 6;
constexpr int kMaxRepeatCount = 255;

// Scans one layout text from just after its opening parenthesis. A repeat
// count n gives n field items in a row. After the closing parenthesis the
// scan stands just after the opening one again. A fault is found only when
// the scan reaches it; from then on every item is a fault.
class LayoutScanner {
 public:
  explicit LayoutScanner(std::string_view layout) : layout_(layout) {}

  LayoutItem next();

 private:
  LayoutItem scan_item();
  LayoutItem scan_literal();
  LayoutItem scan_field(int count);
  // A decimal number, blanks ignored; nothing if no digit stands here. Large
  // numbers saturate, so that any count above the limits stays above them.
  std::optional<int> scan_number();
  void skip_blanks();
  LayoutItem fault();

  std::string_view layout_;
  std::size_t position_ = 0;    // the next character to scan
  std::size_t body_start_ = 0;  // just after "("; 0 before the first item
  int repeats_left_ = 0;        // further words the last A field serves
  int repeat_width_ = 0;
  bool is_faulty_ = false;
  std::string unquoted_;  // the last literal that held ''
};

}  // namespace korva::services
