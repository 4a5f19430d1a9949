// Basic value types shared by the whole emulated PC: a byte as the PC
// sees it, and a position on the 80 x 25 text screen.
#pragma once

#include <cstdint>

namespace korva::pc {

using Byte = std::uint8_t;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Row 0 is the top line, column 0 the leftmost column.
struct CursorPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPosition&,
                         const CursorPosition&) = default;
};

}  // namespace korva::pc
