// The text screen: cursor movement, wrapping and scrolling of PC console
// output.
#include "pc/text_screen.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace korva::pc {

// Writes PC output into the grid of cells at the cursor and marks the rows it touches in
// written_rows_. Single bytes and whole records both end in put_glyph and line_feed, which wrap at
// the right edge and scroll at the bottom.
void TextScreen::put_byte(Byte byte) {
  switch (byte) {
    case kCarriageReturn:
      cursor_.column = 0;
      return;
    case kLineFeed:
      line_feed();
      return;
    case kBackspace:
      cursor_.column = std::max(0, cursor_.column - 1);
      return;
    default:
      put_glyph(byte);
      return;
  }
}

void TextScreen::put_record(std::span<const Byte> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The glyphs up to the next CR or LF, or to the row's last column, go
    // into the row at once: most of any record.
    note_written(cursor_.row);
    Cell* const cells = rows_[cursor_.row].data() + cursor_.column;
    // Stops short of the last column, so that its glyph goes through put_glyph and wraps. From
    // column 78 the limit is at most 1: one glyph here, the next in column 79 by put_glyph.
    const std::size_t limit = std::min<std::size_t>(
        bytes.size() - at,
        static_cast<std::size_t>(kColumns - 1 - cursor_.column));
    std::size_t count = 0;
    for (; count < limit; ++count) {
      const Byte byte = bytes[at + count];
      if (byte <= kCarriageReturn &&
          (byte == kCarriageReturn || byte == kLineFeed)) {
        break;
      }
      cells[count].character = byte;
    }
    at += count;
    cursor_.column += static_cast<int>(count);
    if (at == bytes.size()) {
      return;
    }
    const Byte byte = bytes[at++];
    if (byte == kCarriageReturn || byte == kLineFeed) {
      put_byte(byte);
    } else {
      // Also takes a backspace, which put_byte would turn into a cursor move.
      put_glyph(byte);
    }
  }
}

void TextScreen::put_glyph(Byte byte) {
  note_written(cursor_.row);
  rows_[cursor_.row][cursor_.column].character = byte;
  // Wraps at once, so the column never rests at 80, and a CR LF after 80 glyphs leaves an empty
  // row.
  if (++cursor_.column == kColumns) {
    cursor_.column = 0;
    line_feed();
  }
}

void TextScreen::set_cursor(CursorPosition position) {
  // The cursor indexes rows_ unchecked, so it must stay in range: row 30 becomes 24.
  cursor_.row = std::clamp(position.row, 0, kRows - 1);
  cursor_.column = std::clamp(position.column, 0, kColumns - 1);
}

void TextScreen::blank() {
  rows_.fill(Row{});
  written_rows_ = kAllRows;
}

void TextScreen::line_feed() {
  if (cursor_.row == kRows - 1) {
    scroll_up();
  } else {
    ++cursor_.row;
  }
}

void TextScreen::scroll_up() {
  std::move(rows_.begin() + 1, rows_.end(), rows_.begin());
  rows_.back() = Row{};
  // Each row now holds what another held, so all count as written.
  written_rows_ = kAllRows;
}

const TextScreen& blank_text_screen() {
  static constexpr TextScreen kBlank{};
  return kBlank;
}

std::string row_text(const TextScreen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.row(row)) {
    append_utf8(text, cp437_code_point(cell.character));
  }
  return text;
}

std::string screen_text(const TextScreen& screen) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    text += row_text(screen, row);
    text += '\n';
  }
  return text;
}

}  // namespace korva::pc
