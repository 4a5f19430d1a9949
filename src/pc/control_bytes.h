// The PC's control bytes that more than one part of the system acts on, each
// named once. A byte that means something in one place only (Ctrl-C as the
// abort key) keeps a name of its own there.
#pragma once

#include "pc/types.h"

namespace korva::pc {

constexpr Byte kBackspace = 0x08;
constexpr Byte kLineFeed = 0x0A;
constexpr Byte kCarriageReturn = 0x0D;
// Ctrl-Z: ends a text file's data and pads the rest of its last 128-byte
// block; typed into a line, it ends the input.
constexpr Byte kEndOfFileMark = 0x1A;
constexpr Byte kEscape = 0x1B;
// DEL: what terminals send for Backspace; the line editor takes it as one.
constexpr Byte kDel = 0x7F;

// The C0 controls and DEL: the bytes that have no glyph of their own in
// ASCII (code page 437 gives them pictures).
constexpr bool is_control_byte(unsigned byte) {
  return byte < 0x20 || byte == kDel;
}

}  // namespace korva::pc
