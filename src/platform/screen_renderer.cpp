// The screen renderer: a scan of the cells in reading order, a choice among
// a few cursor moves by their length, and SGR colours for attributes.
#include "platform/screen_renderer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace korva::platform {
namespace {

constexpr std::string_view kNormalColours = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

// ANSI colour numbers of the PC's eight colours (PC order: black, blue,
// green, cyan, red, magenta, brown, light grey).
constexpr std::array<int, 8> kAnsiColours = {0, 4, 2, 6, 1, 5, 3, 7};

std::string glyph(Byte byte, GlyphSet glyphs) {
  if (glyphs == GlyphSet::kUnicode) {
    return cp437_utf8(byte);
  }
  return std::string(1, cp437_ascii_stand_in(byte));
}

// The SGR sequence for an attribute: bits 0-2 foreground, 3 bright, 4-6
// background, 7 blink.
std::string colours_for(Byte attribute) {
  if (attribute == kBlankAttribute) {
    return std::string(kNormalColours);
  }
  std::string sgr = "\x1b[0";
  if (attribute & 0x08) {
    sgr += ";1";
  }
  if (attribute & 0x80) {
    sgr += ";5";
  }
  sgr += ";3" + std::to_string(kAnsiColours[attribute & 0x07]);
  sgr += ";4" + std::to_string(kAnsiColours[(attribute >> 4) & 0x07]);
  return sgr + "m";
}

// "ESC [ n X", with n left out where it is 1.
std::string control(int count, char final_byte) {
  std::string sequence = "\x1b[";
  if (count != 1) {
    sequence += std::to_string(count);
  }
  return sequence + final_byte;
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// Writes one frame: tracks where the terminal's cursor is and which colours
// are set, so each move and colour change is sent only when needed.
class FrameWriter {
 public:
  FrameWriter(const TextScreen& wanted, GlyphSet glyphs,
              std::optional<CursorPosition> cursor)
      : wanted_(wanted), glyphs_(glyphs), cursor_(cursor) {}

  void write_cell(int row, int column) {
    move_to({row, column});
    const Cell& cell = wanted_.cell(row, column);
    if (cell.attribute != attribute_) {
      out_ += colours_for(cell.attribute);
      attribute_ = cell.attribute;
    }
    out_ += glyph(cell.character, glyphs_);
    // After the last column the terminal waits to wrap; where its cursor
    // is then differs between terminals, so the next move is absolute.
    cursor_ = column == kColumns - 1
                  ? std::nullopt
                  : std::optional<CursorPosition>({row, column + 1});
  }

  std::string finish() {
    if (attribute_ != kBlankAttribute) {
      out_ += kNormalColours;
      attribute_ = kBlankAttribute;
    }
    move_to(wanted_.cursor());
    return std::move(out_);
  }

  std::string& out() { return out_; }

 private:
  void move_to(CursorPosition target) {
    if (cursor_ == target) {
      return;
    }
    std::string move = absolute_move(target);
    if (cursor_) {
      move = shorter(move, relative_move(*cursor_, target));
    }
    out_ += move;
    cursor_ = target;
  }

  static std::string absolute_move(CursorPosition target) {
    if (target.column == 0) {
      return target.row == 0 ? "\x1b[H"
                             : "\x1b[" + std::to_string(target.row + 1) + "H";
    }
    return "\x1b[" + std::to_string(target.row + 1) + ";" +
           std::to_string(target.column + 1) + "H";
  }

  std::string relative_move(CursorPosition from, CursorPosition to) const {
    std::string vertical;
    const int down = to.row - from.row;
    if (down > 0) {
      // Raw mode sends a line feed as it is: one row down, same column.
      vertical = shorter(std::string(down, '\n'), control(down, 'B'));
    } else if (down < 0) {
      vertical = control(-down, 'A');
    }
    return vertical + horizontal_move(to.row, from.column, to.column);
  }

  std::string horizontal_move(int row, int from, int to) const {
    if (to > from) {
      std::string forward = control(to - from, 'C');
      if (auto again = reprinted(row, from, to)) {
        forward = shorter(forward, *again);
      }
      return forward;
    }
    if (to < from) {
      std::string back =
          shorter(control(from - to, 'D'), std::string(from - to, '\b'));
      std::string from_line_start = "\r";
      from_line_start += horizontal_move(row, 0, to);
      return shorter(back, from_line_start);
    }
    return "";
  }

  // Moving right by writing again what the cells already show, where they
  // have the colours that are set. The cells passed over either did not
  // change or were written already, so the wanted screen is what they show.
  std::optional<std::string> reprinted(int row, int from, int to) const {
    std::string again;
    for (int column = from; column < to; ++column) {
      const Cell& cell = wanted_.cell(row, column);
      if (cell.attribute != attribute_) {
        return std::nullopt;
      }
      again += glyph(cell.character, glyphs_);
    }
    return again;
  }

  const TextScreen& wanted_;
  GlyphSet glyphs_;
  std::optional<CursorPosition> cursor_;
  Byte attribute_ = kBlankAttribute;
  std::string out_;
};

std::string render_from(const TextScreen& shown, const TextScreen& wanted,
                        GlyphSet glyphs, std::string prefix,
                        std::optional<CursorPosition> cursor) {
  FrameWriter writer(wanted, glyphs, cursor);
  writer.out() = std::move(prefix);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell& before = shown.cell(row, column);
      const Cell& after = wanted.cell(row, column);
      if (before.attribute != after.attribute ||
          glyph(before.character, glyphs) != glyph(after.character, glyphs)) {
        writer.write_cell(row, column);
      }
    }
  }
  return writer.finish();
}

}  // namespace

std::string render_changes(const TextScreen& shown, const TextScreen& wanted,
                           GlyphSet glyphs) {
  return render_from(shown, wanted, glyphs, "", shown.cursor());
}

std::string render_full(const TextScreen& wanted, GlyphSet glyphs) {
  // A cleared terminal shows blanks in normal colours, as a blank screen
  // does, with the cursor at the top-left corner.
  return render_from(TextScreen(), wanted, glyphs, std::string(kClearScreen),
                     CursorPosition{0, 0});
}

std::string render_size_notice(int columns, int rows) {
  const std::string lines[] = {
      "Korva needs " + std::to_string(kColumns) + " x " +
          std::to_string(kRows) + "; this terminal is " +
          std::to_string(columns) + " x " + std::to_string(rows) + ".",
      "Keys are ignored until it is " + std::to_string(kColumns) + " x " +
          std::to_string(kRows) + " or larger."};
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

}  // namespace korva::platform
