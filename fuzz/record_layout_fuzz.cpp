// libFuzzer target for the record-layout scanner: any text, scanned for many
// items, must never crash or hang, must give only widths 1 to 6, must keep a
// fault once found, and must give after a record end what it gave from the
// start of the layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/record_layout.h"

using korva::services::LayoutItem;
using korva::services::LayoutItemKind;
using korva::services::LayoutScanner;

namespace {

constexpr int kItems = 2048;

// A literal's bytes may live in the scanner until its next item, so the
// items kept for the second pass hold a copy of them.
struct KeptItem {
  LayoutItemKind kind;
  std::string literal;
  int width;

  friend bool operator==(const KeptItem&, const KeptItem&) = default;
};

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view layout(reinterpret_cast<const char*>(data), size);
  LayoutScanner scanner(layout);
  std::vector<KeptItem> items;
  bool is_faulty = false;
  for (int i = 0; i < kItems; ++i) {
    LayoutItem item = scanner.next();
    if (is_faulty) {
      check(item.kind == LayoutItemKind::kFault);
    }
    is_faulty = item.kind == LayoutItemKind::kFault;
    if (item.kind == LayoutItemKind::kField) {
      check(item.width >= 1 && item.width <= korva::services::kMaxFieldWidth);
    }
    if (item.kind == LayoutItemKind::kLiteral) {
      check(item.literal.size() < size);
    }
    items.push_back({item.kind, std::string(item.literal), item.width});
  }
  // The pass after the first record end repeats the first pass.
  std::size_t end = 0;
  while (end < items.size() && items[end].kind != LayoutItemKind::kRecordEnd) {
    ++end;
  }
  for (std::size_t i = end + 1; i < items.size(); ++i) {
    check(items[i] == items[i - end - 1]);
  }
  return 0;
}
