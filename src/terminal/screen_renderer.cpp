// The screen renderer: a scan of the rows in reading order that skips rows
// that did not change, a choice among a few cursor moves by their length,
// the rest of a row erased where it turns blank, the whole screen cleared
// where that is shorter. Glyphs come from a table made at compile time;
// moves are costed before one is written.
#include "terminal/screen_renderer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "pc/cp437.h"

namespace korva::terminal {
namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kEraseToLineEnd = "\x1b[K";

// A frame of changes at least this long is set beside a cleared screen
// drawn anew, which is sent when it is shorter.
constexpr std::size_t kLongFrame = 64;
// Room made at once for a frame's bytes: a full main screen fits.
constexpr std::size_t kFrameCapacity = 2048;

const std::array<pc::GlyphBytes, 256>& glyph_table(GlyphSet glyphs) {
  return glyphs == GlyphSet::kUnicode ? pc::cp437_utf8_table()
                                      : pc::cp437_ascii_table();
}

int digits(int number) {
  int count = 1;
  while (number >= 10) {
    number /= 10;
    ++count;
  }
  return count;
}

void append_number(std::string& out, int number) {
  char text[12];
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  out.append(text, end);
}

// The length of "ESC [ n X", with n left out where it is 1.
int control_length(int count) { return count == 1 ? 3 : 3 + digits(count); }

void append_control(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  if (count != 1) {
    append_number(out, count);
  }
  out += final_byte;
}

// A horizontal move along one row, chosen by its length: a CSI forward or
// back, backspaces, the cells written again, or a carriage return followed
// by one of the forward moves.
struct HorizontalMove {
  enum class Kind { kStay, kForward, kReprint, kBack, kBackspaces, kLineStart };
  Kind kind = Kind::kStay;
  bool reprints_from_line_start = false;  // for kLineStart: how it goes on
  int length = 0;
};

// Writes one frame: tracks where the terminal's cursor is, so each move is
// sent only when needed. Every cell is drawn in the terminal's normal
// colours, which a clear sets: the text screen holds attribute 07h alone,
// since the PC's console output writes no other.
class FrameWriter {
 public:
  FrameWriter(const pc::TextScreen& wanted, GlyphSet glyphs,
              std::optional<pc::CursorPosition> cursor, std::string out)
      : wanted_(wanted),
        glyphs_(glyph_table(glyphs)),
        cursor_(cursor),
        out_(std::move(out)) {}

  void write_cell(int row, int column) {
    if (!cursor_ || cursor_->row != row || cursor_->column != column) {
      move_to({row, column});
    }
    const pc::Cell& cell = wanted_.cell(row, column);
    assert(cell.attribute == pc::kBlankAttribute);
    out_ += glyphs_[cell.character].view();
    // After the last column the terminal waits to wrap; where its cursor
    // is then differs between terminals, so the next move is absolute.
    cursor_ = column == pc::kColumns - 1
                  ? std::nullopt
                  : std::optional<pc::CursorPosition>({row, column + 1});
  }

  // The cells from `column` to the row's end become blanks, the cursor
  // staying where it is.
  void erase_to_line_end(int row, int column) {
    move_to({row, column});
    out_ += kEraseToLineEnd;
  }

  // The bytes an erase from the cursor's place would cost beyond the move.
  static int erase_length() { return static_cast<int>(kEraseToLineEnd.size()); }

  std::string finish() {
    move_to(wanted_.cursor());
    return std::move(out_);
  }

 private:
  void move_to(pc::CursorPosition target) {
    if (cursor_ == target) {
      return;
    }
    const int absolute = absolute_length(target);
    if (cursor_) {
      const int down = target.row - cursor_->row;
      const int vertical = down > 0   ? std::min(down, control_length(down))
                           : down < 0 ? control_length(-down)
                                      : 0;
      const HorizontalMove horizontal =
          plan_horizontal(target.row, cursor_->column, target.column);
      if (vertical + horizontal.length < absolute) {
        append_vertical(down);
        append_horizontal(horizontal, target.row, cursor_->column,
                          target.column);
        cursor_ = target;
        return;
      }
    }
    append_absolute(target);
    cursor_ = target;
  }

  static int absolute_length(pc::CursorPosition target) {
    if (target.column == 0) {
      return target.row == 0 ? 3 : 3 + digits(target.row + 1);
    }
    return 4 + digits(target.row + 1) + digits(target.column + 1);
  }

  void append_absolute(pc::CursorPosition target) {
    out_ += "\x1b[";
    if (target.column == 0) {
      if (target.row != 0) {
        append_number(out_, target.row + 1);
      }
    } else {
      append_number(out_, target.row + 1);
      out_ += ';';
      append_number(out_, target.column + 1);
    }
    out_ += 'H';
  }

  void append_vertical(int down) {
    if (down > 0) {
      // Raw mode sends a line feed as it is: one row down, same column.
      if (down <= control_length(down)) {
        out_.append(static_cast<std::size_t>(down), '\n');
      } else {
        append_control(out_, down, 'B');
      }
    } else if (down < 0) {
      append_control(out_, -down, 'A');
    }
  }

  // Moving right by writing again what the cells already show. The cells
  // passed over either did not change or were written already, so the
  // wanted screen is what they show. Its length.
  int reprint_length(int row, int from, int to) const {
    int length = 0;
    for (int column = from; column < to; ++column) {
      length += glyphs_[wanted_.cell(row, column).character].size;
    }
    return length;
  }

  // A move right: CSI forward, or the cells again where that is shorter.
  std::pair<int, bool> plan_forward(int row, int from, int to) const {
    const int forward = control_length(to - from);
    if (const int again = reprint_length(row, from, to); again < forward) {
      return {again, true};
    }
    return {forward, false};
  }

  HorizontalMove plan_horizontal(int row, int from, int to) const {
    using Kind = HorizontalMove::Kind;
    if (to > from) {
      const auto [length, reprints] = plan_forward(row, from, to);
      return {reprints ? Kind::kReprint : Kind::kForward, false, length};
    }
    if (to < from) {
      const int count = from - to;
      HorizontalMove back =
          count < control_length(count)
              ? HorizontalMove{Kind::kBackspaces, false, count}
              : HorizontalMove{Kind::kBack, false, control_length(count)};
      int from_line_start = 1;  // the carriage return
      bool reprints = false;
      if (to > 0) {
        const auto [length, again] = plan_forward(row, 0, to);
        from_line_start += length;
        reprints = again;
      }
      if (from_line_start < back.length) {
        return {Kind::kLineStart, reprints, from_line_start};
      }
      return back;
    }
    return {};
  }

  void append_reprint(int row, int from, int to) {
    for (int column = from; column < to; ++column) {
      out_ += glyphs_[wanted_.cell(row, column).character].view();
    }
  }

  void append_horizontal(const HorizontalMove& move, int row, int from,
                         int to) {
    using Kind = HorizontalMove::Kind;
    switch (move.kind) {
      case Kind::kStay:
        return;
      case Kind::kForward:
        return append_control(out_, to - from, 'C');
      case Kind::kReprint:
        return append_reprint(row, from, to);
      case Kind::kBack:
        return append_control(out_, from - to, 'D');
      case Kind::kBackspaces:
        out_.append(static_cast<std::size_t>(from - to), '\b');
        return;
      case Kind::kLineStart:
        out_ += '\r';
        if (to > 0) {
          if (move.reprints_from_line_start) {
            append_reprint(row, 0, to);
          } else {
            append_control(out_, to, 'C');
          }
        }
        return;
    }
  }

  const pc::TextScreen& wanted_;
  const std::array<pc::GlyphBytes, 256>& glyphs_;
  std::optional<pc::CursorPosition> cursor_;
  std::string out_;
};

// Two cells look the same when their colours and their glyphs' bytes are
// the same (00h and 20h both show a blank; in ASCII two glyphs may share a
// stand-in).
bool looks_same(const pc::Cell& a, const pc::Cell& b,
                const std::array<pc::GlyphBytes, 256>& glyphs) {
  return a.attribute == b.attribute &&
         (a.character == b.character ||
          glyphs[a.character] == glyphs[b.character]);
}

// The column from which a row shows only blanks in normal colours.
int blank_from(const pc::TextScreen::Row& row,
               const std::array<pc::GlyphBytes, 256>& glyphs) {
  const pc::GlyphBytes& blank = glyphs[' '];
  int column = pc::kColumns;
  while (column > 0 && row[column - 1].attribute == pc::kBlankAttribute &&
         glyphs[row[column - 1].character] == blank) {
    --column;
  }
  return column;
}

bool is_blank(const pc::Cell& cell,
              const std::array<pc::GlyphBytes, 256>& glyphs) {
  return cell.attribute == pc::kBlankAttribute &&
         glyphs[cell.character] == glyphs[' '];
}

std::string render_from(const pc::TextScreen& shown,
                        const pc::TextScreen& wanted, GlyphSet glyphs,
                        std::string prefix,
                        std::optional<pc::CursorPosition> cursor) {
  const auto& table = glyph_table(glyphs);
  prefix.reserve(kFrameCapacity);
  FrameWriter writer(wanted, glyphs, cursor, std::move(prefix));
  for (int row = 0; row < pc::kRows; ++row) {
    const pc::TextScreen::Row& before = shown.row(row);
    const pc::TextScreen::Row& after = wanted.row(row);
    static_assert(sizeof(pc::TextScreen::Row) ==
                  pc::kColumns * sizeof(pc::Cell));
    if (std::memcmp(before.data(), after.data(), sizeof before) == 0) {
      continue;
    }
    // Only the cells from the first to the last that differ are looked at.
    int first = 0;
    while (before[first] == after[first]) {
      ++first;
    }
    int end = pc::kColumns;
    while (before[end - 1] == after[end - 1]) {
      --end;
    }
    int blanks = -1;  // where the row turns blank, once it is asked
    for (int column = first; column < end; ++column) {
      if (looks_same(before[column], after[column], table)) {
        continue;
      }
      if (is_blank(after[column], table)) {
        if (blanks < 0) {
          blanks = blank_from(after, table);
        }
        if (column >= blanks) {
          // The rest of the row turns blank: one erase where it is shorter
          // than the blanks.
          int changed = 0;
          for (int rest = column; rest < end; ++rest) {
            changed += looks_same(before[rest], after[rest], table) ? 0 : 1;
          }
          if (FrameWriter::erase_length() < changed) {
            writer.erase_to_line_end(row, column);
            break;
          }
        }
      }
      writer.write_cell(row, column);
    }
  }
  return writer.finish();
}

// The bytes of the glyphs of `screen` that are not blanks in normal colours,
// counted up to `limit` at most.
std::size_t glyph_bytes(const pc::TextScreen& screen, GlyphSet glyphs,
                        std::size_t limit) {
  const auto& table = glyph_table(glyphs);
  static const pc::TextScreen::Row kBlankRow{};
  std::size_t bytes = 0;
  for (int row = 0; row < pc::kRows; ++row) {
    const pc::TextScreen::Row& cells = screen.row(row);
    if (std::memcmp(cells.data(), kBlankRow.data(), sizeof cells) == 0) {
      continue;
    }
    for (const pc::Cell& cell : cells) {
      bytes += is_blank(cell, table) ? 0 : table[cell.character].size;
    }
    if (bytes >= limit) {
      return limit;
    }
  }
  return bytes;
}

}  // namespace

std::string render_changes(const pc::TextScreen& shown,
                           const pc::TextScreen& wanted, GlyphSet glyphs) {
  std::string changes = render_from(shown, wanted, glyphs, "", shown.cursor());
  // A screen that turns mostly blank is shorter cleared and drawn anew; it
  // is drawn only where it can be shorter, since it writes at least every
  // glyph that is not a blank.
  if (changes.size() >= kLongFrame &&
      kClearScreen.size() + glyph_bytes(wanted, glyphs, changes.size()) <
          changes.size()) {
    std::string redrawn = render_full(wanted, glyphs);
    if (redrawn.size() < changes.size()) {
      return redrawn;
    }
  }
  return changes;
}

std::string render_full(const pc::TextScreen& wanted, GlyphSet glyphs) {
  // A cleared terminal shows blanks in normal colours, as a blank screen
  // does, with the cursor at the top-left corner.
  static const pc::TextScreen kCleared;
  return render_from(kCleared, wanted, glyphs, std::string(kClearScreen),
                     pc::CursorPosition{0, 0});
}

std::string render_size_notice(int columns, int rows, std::string_view hint) {
  const std::string lines[] = {
      "Korva needs " + std::to_string(pc::kColumns) + " x " +
          std::to_string(pc::kRows) + "; this terminal is " +
          std::to_string(columns) + " x " + std::to_string(rows) + ".",
      "Keys are ignored until it is " + std::to_string(pc::kColumns) + " x " +
          std::to_string(pc::kRows) + " or larger" +
          (hint.empty() ? "" : "; " + std::string(hint)) + "."};
  std::string notice(kClearScreen);
  for (int row = 0; row < std::min(rows, 2); ++row) {
    std::string line = lines[row];
    // A line wider than the terminal would wrap.
    if (columns > 1 && line.size() > static_cast<std::size_t>(columns - 1)) {
      line.resize(columns - 1);
    }
    notice += (row > 0 ? "\r\n" : "") + line;
  }
  return notice;
}

}  // namespace korva::terminal
