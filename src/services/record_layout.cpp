// The layout scanner: one item per call, blanks and commas between items
// passed over, letters in either case.
#include "services/record_layout.h"

#include <algorithm>

namespace korva::services {
namespace {

// Turns a layout text into items on demand. next() hands out the remaining repeats of an A field
// before it touches the text again, checks for the opening parenthesis on the first scan, then
// lets scan_item() choose by the character at position_, the cursor that the scan methods share. A
// closing parenthesis moves the cursor back, so a caller can run through the layout again and
// again.
constexpr char kApostrophe = '\'';
constexpr int kSaturated = 100000;  // above every limit of the notation

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// `upper` must be a capital: in ASCII its small letter lies 32 higher.
bool is_letter(char c, char upper) { return c == upper || c == upper + 32; }

}  // namespace

LayoutItem LayoutScanner::next() {
  if (is_faulty_) {
    return fault();
  }
  if (repeats_left_ > 0) {
    --repeats_left_;
    return {LayoutItemKind::kField, {}, repeat_width_};
  }
  // Once the parenthesis is passed this is at least 1, so 0 can stand for "not yet opened".
  if (body_start_ == 0) {
    skip_blanks();
    if (position_ == layout_.size() || layout_[position_] != '(') {
      return fault();
    }
    body_start_ = ++position_;
  }
  return scan_item();
}

LayoutItem LayoutScanner::scan_item() {
  while (position_ < layout_.size() &&
         (layout_[position_] == ' ' || layout_[position_] == ',')) {
    ++position_;
  }
  if (position_ == layout_.size()) {
    return fault();
  }
  const char c = layout_[position_];
  if (c == ')') {
    position_ = body_start_;
    return {LayoutItemKind::kRecordEnd, {}, 0};
  }
  if (c == kApostrophe) {
    return scan_literal();
  }
  if (is_letter(c, 'Z')) {
    ++position_;
    return {LayoutItemKind::kNoLineEnd, {}, 0};
  }
  if (is_letter(c, 'A')) {
    return scan_field(1);
  }
  if (is_digit(c)) {
    // The digit just seen guarantees that scan_number() gives a value.
    const int count = *scan_number();
    skip_blanks();
    if (count < 1 || count > kMaxRepeatCount || position_ == layout_.size() ||
        !is_letter(layout_[position_], 'A')) {
      return fault();
    }
    return scan_field(count);
  }
  return fault();
}

LayoutItem LayoutScanner::scan_literal() {
  const std::size_t start = ++position_;
  std::size_t apostrophe = layout_.find(kApostrophe, start);
  if (apostrophe == std::string_view::npos) {
    position_ = layout_.size();
    return fault();
  }
  // Most literals hold no '': their text is a piece of the layout.
  if (apostrophe + 1 == layout_.size() ||
      layout_[apostrophe + 1] != kApostrophe) {
    position_ = apostrophe + 1;
    return {LayoutItemKind::kLiteral, layout_.substr(start, apostrophe - start),
            0};
  }
  // position_ still equals `start` here, so the loop copies from the literal's first character.
  // For 'it''s' it appends "it", then one apostrophe, then "s".
  unquoted_.clear();
  while (true) {
    unquoted_.append(layout_.substr(position_, apostrophe - position_));
    position_ = apostrophe + 1;
    if (position_ < layout_.size() && layout_[position_] == kApostrophe) {
      unquoted_ += kApostrophe;
      ++position_;
    } else {
      return {LayoutItemKind::kLiteral, unquoted_, 0};
    }
    // position_ is now past both apostrophes of the pair, so neither is found again as the closing
    // one.
    apostrophe = layout_.find(kApostrophe, position_);
    if (apostrophe == std::string_view::npos) {
      position_ = layout_.size();
      return fault();
    }
  }
}

// At the letter A of a field that serves `count` words.
LayoutItem LayoutScanner::scan_field(int count) {
  ++position_;
  const std::optional<int> width = scan_number();
  if (!width || *width < 1 || *width > kMaxFieldWidth) {
    return fault();
  }
  // This call gives the first field itself: 3A6 leaves 2 for next() to repeat.
  repeats_left_ = count - 1;
  repeat_width_ = *width;
  return {LayoutItemKind::kField, {}, *width};
}

std::optional<int> LayoutScanner::scan_number() {
  skip_blanks();
  if (position_ == layout_.size() || !is_digit(layout_[position_])) {
    return std::nullopt;
  }
  int number = 0;
  while (position_ < layout_.size()) {
    const char c = layout_[position_];
    // Blanks do not end a number: "1 2A6" has the count 12.
    if (c == ' ') {
      ++position_;
      continue;
    }
    if (!is_digit(c)) {
      break;
    }
    // Capped at each digit, the product never exceeds 1000009, so a long run of digits cannot
    // overflow.
    number = std::min(number * 10 + (c - '0'), kSaturated);
    ++position_;
  }
  return number;
}

void LayoutScanner::skip_blanks() {
  while (position_ < layout_.size() && layout_[position_] == ' ') {
    ++position_;
  }
}

LayoutItem LayoutScanner::fault() {
  is_faulty_ = true;
  return {LayoutItemKind::kFault, {}, 0};
}

}  // namespace korva::services
