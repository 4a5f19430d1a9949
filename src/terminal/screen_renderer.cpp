// The screen renderer: a scan of the rows in reading order that skips rows
// that did not change, a choice among a few cursor moves by their length,
// the rest of a row erased where it turns blank, a run of one glyph sent
// with REP where the terminal has it and that is shorter, the whole screen
// cleared where that is shorter. Glyphs come from a table made at compile
// time; moves are costed before one is written, into a buffer sized before
// each step, since a full frame writes a thousand glyphs or more.
#include "terminal/screen_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "pc/cp437.h"

namespace korva::terminal {
namespace {

// Normal colours first: a terminal erases in the colours set last.
constexpr std::string_view kNormalColours = "\x1b[0m";
constexpr std::size_t kClearScreenSize =
    kNormalColours.size() + kHomeAndClear.size();
constexpr std::string_view kEraseToLineEnd = "\x1b[K";

// A frame of changes at least this long is set beside a cleared screen
// drawn anew, which is sent when it is shorter.
constexpr std::size_t kLongFrame = 64;
// Room made at first for a frame's bytes, doubled as needed: a frame of
// changes, the most often sent, fits.
constexpr std::size_t kFrameCapacity = 256;
// The most one step of a frame writes: the longest move ("ESC [ 25 ; 80 H",
// or a relative one, which is taken only when shorter), a glyph (copied as
// its four bytes of table entry) and a REP or an erase, with room for a
// number's longest form.
constexpr std::size_t kStepRoom = 32;

using GlyphTable = std::array<pc::GlyphBytes, 256>;

std::string clear_screen() {
  std::string bytes(kNormalColours);
  bytes += kHomeAndClear;
  return bytes;
}

// A row of blanks in normal colours, as a cleared terminal shows it.
constexpr pc::TextScreen::Row kBlankRow{};

const GlyphTable& glyph_table(GlyphSet glyphs) {
  return glyphs == GlyphSet::kUnicode ? pc::cp437_utf8_table()
                                      : pc::cp437_ascii_table();
}

// Two glyphs are sent as the same bytes: the whole table entry, bytes and
// size, compared at once.
bool same_bytes(const pc::GlyphBytes& a, const pc::GlyphBytes& b) {
  static_assert(sizeof(pc::GlyphBytes) == sizeof(std::uint32_t));
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The decimal digits of a row, a column or a count, which are below 100.
int digits(int number) {
  assert(number >= 0 && number < 10000);
  return number < 10 ? 1 : number < 100 ? 2 : number < 1000 ? 3 : 4;
}

// The length of "ESC [ n X", with n left out where it is 1.
int control_length(int count) { return count == 1 ? 3 : 3 + digits(count); }

// The length of the glyph and "ESC [ n b" that repeats it n more times.
int repeat_length(int more) { return 1 + 3 + digits(more); }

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
  FrameWriter(const pc::TextScreen& wanted, const GlyphTable& glyphs,
              CharacterRepeat repeat, std::optional<pc::CursorPosition> cursor,
              std::string out)
      : wanted_(wanted),
        glyphs_(glyphs),
        can_repeat_(repeat == CharacterRepeat::kAnsiRep),
        cursor_(cursor),
        out_(std::move(out)),
        length_(out_.size()) {
    out_.resize(std::max(kFrameCapacity, length_ + kStepRoom));
  }

  // Writes `count` cells from `column` on, all showing the same glyph:
  // the glyph once and REP for the rest where the terminal has it and that
  // is shorter than the glyphs, else each cell.
  void write_run(int row, int column, int count) {
    make_room();
    if (!cursor_ || cursor_->row != row || cursor_->column != column) {
      move_to({row, column});
    }
    const pc::Cell& cell = wanted_.cell(row, column);
    assert(cell.attribute == pc::kBlankAttribute);
    const pc::GlyphBytes& glyph = glyphs_[cell.character];
    put_glyph(glyph);
    if (count > 1 && can_repeat_ && is_ascii(glyph) &&
        repeat_length(count - 1) < count) {
      put_control(count - 1, 'b');
    } else {
      for (int more = 1; more < count; ++more) {
        make_room();
        put_glyph(glyphs_[wanted_.cell(row, column + more).character]);
      }
    }
    const int next = column + count;
    // After the last column the terminal waits to wrap; where its cursor
    // is then differs between terminals, so the next move is absolute.
    cursor_ = next == pc::kColumns
                  ? std::nullopt
                  : std::optional<pc::CursorPosition>({row, next});
  }

  // Writes the `count` cells from `column` on, all of which change, after
  // one move: as write_run writes each run of one glyph among them. The
  // glyphs go out in a loop of their own, the most of a full frame.
  void write_cells(int row, int column, int count) {
    make_room();
    if (!cursor_ || cursor_->row != row || cursor_->column != column) {
      move_to({row, column});
    }
    // Each glyph is at most its four bytes of table entry; a REP is shorter
    // than the glyphs it stands for.
    const std::size_t room = static_cast<std::size_t>(count) * 4 + kStepRoom;
    if (length_ + room > out_.size()) {
      out_.resize(std::max(2 * out_.size(), length_ + room));
    }
    const pc::Cell* const cells = &wanted_.cell(row, column);
    char* const out = out_.data();
    std::size_t length = length_;
    for (int at = 0; at < count;) {
      const pc::Cell& cell = cells[at];
      const pc::GlyphBytes& glyph = glyphs_[cell.character];
      std::memcpy(out + length, &glyph, sizeof glyph);
      length += glyph.size;
      ++at;
      if (can_repeat_ && at < count && cells[at] == cell && is_ascii(glyph)) {
        int run = 2;
        while (at + run - 1 < count && cells[at + run - 1] == cell) {
          ++run;
        }
        if (repeat_length(run - 1) < run) {
          length_ = length;
          put_control(run - 1, 'b');
          length = length_;
          at += run - 1;
        }
      }
    }
    length_ = length;
    const int next = column + count;
    cursor_ = next == pc::kColumns
                  ? std::nullopt
                  : std::optional<pc::CursorPosition>({row, next});
  }

  // The cells from `column` to the row's end become blanks, the cursor
  // staying where it is.
  void erase_to_line_end(int row, int column) {
    make_room();
    move_to({row, column});
    put(kEraseToLineEnd);
  }

  // The bytes an erase from the cursor's place would cost beyond the move.
  static int erase_length() { return static_cast<int>(kEraseToLineEnd.size()); }

  std::size_t size() const { return length_; }

  std::string finish() {
    make_room();
    move_to(wanted_.cursor());
    out_.resize(length_);
    return std::move(out_);
  }

 private:
  static bool is_ascii(const pc::GlyphBytes& glyph) {
    return glyph.size == 1 && static_cast<unsigned char>(glyph.bytes[0]) < 0x80;
  }

  // Room for one step; the buffer keeps its length in length_.
  void make_room() {
    if (length_ + kStepRoom > out_.size()) {
      out_.resize(std::max(2 * out_.size(), length_ + kStepRoom));
    }
  }

  void put(char c) { out_[length_++] = c; }
  void put(std::string_view text) {
    std::memcpy(out_.data() + length_, text.data(), text.size());
    length_ += text.size();
  }
  void put_glyph(const pc::GlyphBytes& glyph) {
    std::memcpy(out_.data() + length_, &glyph, sizeof glyph);
    length_ += glyph.size;
  }
  void put_number(int number) {
    char* const at = out_.data() + length_;
    length_ +=
        static_cast<std::size_t>(std::to_chars(at, at + 11, number).ptr - at);
  }
  // "ESC [ n X", with n left out where it is 1.
  void put_control(int count, char final_byte) {
    put("\x1b[");
    if (count != 1) {
      put_number(count);
    }
    put(final_byte);
  }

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
      const HorizontalMove horizontal = plan_horizontal(
          target.row, cursor_->column, target.column, absolute - vertical);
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
    put("\x1b[");
    if (target.column == 0) {
      if (target.row != 0) {
        put_number(target.row + 1);
      }
    } else {
      put_number(target.row + 1);
      put(';');
      put_number(target.column + 1);
    }
    put('H');
  }

  void append_vertical(int down) {
    if (down > 0) {
      // Raw mode sends a line feed as it is: one row down, same column.
      if (down <= control_length(down)) {
        for (int i = 0; i < down; ++i) {
          put('\n');
        }
      } else {
        put_control(down, 'B');
      }
    } else if (down < 0) {
      put_control(-down, 'A');
    }
  }

  // Moving right by writing again what the cells already show. The cells
  // passed over either did not change or were written already, so the
  // wanted screen is what they show. Its length, counted only as far as
  // `limit`: past that it is not taken.
  int reprint_length(int row, int from, int to, int limit) const {
    int length = 0;
    for (int column = from; column < to && length < limit; ++column) {
      length += glyphs_[wanted_.cell(row, column).character].size;
    }
    return length;
  }

  // A move right: CSI forward, or the cells again where that is shorter.
  std::pair<int, bool> plan_forward(int row, int from, int to) const {
    const int forward = control_length(to - from);
    if (const int again = reprint_length(row, from, to, forward);
        again < forward) {
      return {again, true};
    }
    return {forward, false};
  }

  // The move along the row, or one at least `limit` long where no move
  // shorter than that exists (the caller then moves absolutely).
  HorizontalMove plan_horizontal(int row, int from, int to, int limit) const {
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
      if (std::min(back.length, limit) <= 1) {
        return back;  // a carriage return and more cannot be shorter
      }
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
      put_glyph(glyphs_[wanted_.cell(row, column).character]);
    }
  }

  void append_horizontal(const HorizontalMove& move, int row, int from,
                         int to) {
    using Kind = HorizontalMove::Kind;
    switch (move.kind) {
      case Kind::kStay:
        return;
      case Kind::kForward:
        return put_control(to - from, 'C');
      case Kind::kReprint:
        return append_reprint(row, from, to);
      case Kind::kBack:
        return put_control(from - to, 'D');
      case Kind::kBackspaces:
        for (int i = from; i > to; --i) {
          put('\b');
        }
        return;
      case Kind::kLineStart:
        put('\r');
        if (to > 0) {
          if (move.reprints_from_line_start) {
            append_reprint(row, 0, to);
          } else {
            put_control(to, 'C');
          }
        }
        return;
    }
  }

  const pc::TextScreen& wanted_;
  const GlyphTable& glyphs_;
  bool can_repeat_;
  std::optional<pc::CursorPosition> cursor_;
  std::string out_;     // the frame so far, then room for the next step
  std::size_t length_;  // the frame's length in out_
};

// Two cells look the same when their colours and their glyphs' bytes are
// the same (00h and 20h both show a blank; in ASCII two glyphs may share a
// stand-in).
bool looks_same(const pc::Cell& a, const pc::Cell& b,
                const GlyphTable& glyphs) {
  return a.attribute == b.attribute &&
         (a.character == b.character ||
          same_bytes(glyphs[a.character], glyphs[b.character]));
}

bool is_blank(const pc::Cell& cell, const GlyphTable& glyphs) {
  return cell.attribute == pc::kBlankAttribute &&
         same_bytes(glyphs[cell.character], glyphs[' ']);
}

// Which bytes a glyph set shows as a blank, made once: a full frame asks
// for every cell.
using BlankBytes = std::array<bool, 256>;
BlankBytes blank_bytes_of(const GlyphTable& glyphs) {
  BlankBytes blanks{};
  for (int byte = 0; byte < 256; ++byte) {
    blanks[byte] = same_bytes(glyphs[byte], glyphs[' ']);
  }
  return blanks;
}
// Each made at its first use: a run uses one glyph set.
const BlankBytes& blank_bytes(const GlyphTable& glyphs) {
  if (&glyphs == &pc::cp437_utf8_table()) {
    static const BlankBytes kUnicode = blank_bytes_of(pc::cp437_utf8_table());
    return kUnicode;
  }
  static const BlankBytes kAscii = blank_bytes_of(pc::cp437_ascii_table());
  return kAscii;
}

bool is_blank(const pc::Cell& cell, const BlankBytes& blanks) {
  return cell.attribute == pc::kBlankAttribute && blanks[cell.character];
}

// The column from which a row shows only blanks in normal colours.
int blank_from(const pc::TextScreen::Row& row, const GlyphTable& glyphs) {
  int column = pc::kColumns;
  while (column > 0 && is_blank(row[column - 1], glyphs)) {
    --column;
  }
  return column;
}

// Four cells at `column` as one number, to compare them at once.
std::uint64_t four_cells(const pc::TextScreen::Row& row, int column) {
  static_assert(sizeof(pc::Cell) == 2);
  std::uint64_t cells;
  std::memcpy(&cells, &row[column], sizeof cells);
  return cells;
}

// The first column where two rows differ and the one after the last; the
// rows are known to differ. Four cells a step, then one.
std::pair<int, int> differing_span(const pc::TextScreen::Row& before,
                                   const pc::TextScreen::Row& after) {
  static_assert(pc::kColumns % 4 == 0);
  int first = 0;
  while (four_cells(before, first) == four_cells(after, first)) {
    first += 4;
  }
  while (before[first] == after[first]) {
    ++first;
  }
  int end = pc::kColumns;
  while (four_cells(before, end - 4) == four_cells(after, end - 4)) {
    end -= 4;
  }
  while (before[end - 1] == after[end - 1]) {
    --end;
  }
  return {first, end};
}

// The cells of a row that the terminal shows blank: as the scan of the
// changed cells below writes them, where a cell looks the same as the one
// shown just when it is blank, and no cell turns blank. A full frame is
// all such rows.
void write_onto_blank_row(FrameWriter& writer, int row,
                          const pc::TextScreen::Row& after,
                          const GlyphTable& table) {
  const BlankBytes& blanks = blank_bytes(table);
  // Blanks as a cleared screen holds them are passed over four at a time.
  const std::uint64_t four_blanks = four_cells(kBlankRow, 0);
  int end = pc::kColumns;
  while (end >= 4 && four_cells(after, end - 4) == four_blanks) {
    end -= 4;
  }
  while (end > 0 && is_blank(after[end - 1], blanks)) {
    --end;
  }
  for (int column = 0; column < end;) {
    if (column + 4 <= end && four_cells(after, column) == four_blanks) {
      column += 4;
      continue;
    }
    if (is_blank(after[column], blanks)) {
      ++column;
      continue;
    }
    // The cells up to the next blank, in one go, and on past each gap of
    // blanks that the move over it would write again anyway: one as short
    // as its forward move.
    int span_end = column + 1;
    while (true) {
      while (span_end < end && !is_blank(after[span_end], blanks)) {
        ++span_end;
      }
      // A blank's glyph is the blank's own bytes, one: the gap writes as
      // many bytes as it has cells.
      int gap_end = span_end;
      while (gap_end < end && is_blank(after[gap_end], blanks)) {
        ++gap_end;
      }
      if (gap_end == span_end || gap_end == end ||
          gap_end - span_end >= control_length(gap_end - span_end)) {
        break;
      }
      span_end = gap_end;
    }
    writer.write_cells(row, column, span_end - column);
    column = span_end;
  }
}

// The frame, or nothing once it would be `budget` bytes or more.
std::optional<std::string> render_from(
    const pc::TextScreen& shown, const pc::TextScreen& wanted, GlyphSet glyphs,
    CharacterRepeat repeat, std::string prefix,
    std::optional<pc::CursorPosition> cursor,
    std::size_t budget = std::string::npos,
    std::uint32_t written_rows = pc::TextScreen::kAllRows) {
  const GlyphTable& table = glyph_table(glyphs);
  const bool can_repeat = repeat == CharacterRepeat::kAnsiRep;
  FrameWriter writer(wanted, table, repeat, cursor, std::move(prefix));
  for (int row = 0; row < pc::kRows; ++row) {
    if (writer.size() >= budget) {
      return std::nullopt;
    }
    if ((written_rows & (1u << row)) == 0) {
      continue;
    }
    const pc::TextScreen::Row& before = shown.row(row);
    const pc::TextScreen::Row& after = wanted.row(row);
    static_assert(sizeof(pc::TextScreen::Row) ==
                  pc::kColumns * sizeof(pc::Cell));
    if (std::memcmp(before.data(), after.data(), sizeof before) == 0) {
      continue;
    }
    if (std::memcmp(before.data(), kBlankRow.data(), sizeof before) == 0) {
      write_onto_blank_row(writer, row, after, table);
      continue;
    }
    // Only the cells from the first to the last that differ are looked at.
    const auto [first, end] = differing_span(before, after);
    // Where the row turns blank, once it is asked; a row that turns blank
    // whole (as every row does when the screen is cleared) is seen at once.
    int blanks =
        std::memcmp(after.data(), kBlankRow.data(), sizeof after) == 0 ? 0 : -1;
    for (int column = first; column < end; ++column) {
      const pc::Cell& cell = after[column];
      if (looks_same(before[column], cell, table)) {
        continue;
      }
      if (is_blank(cell, table)) {
        if (blanks < 0) {
          blanks = blank_from(after, table);
        }
        if (column >= blanks) {
          // The rest of the row turns blank: one erase where it is shorter
          // than the blanks.
          int changed = 0;
          for (int rest = column;
               rest < end && changed <= FrameWriter::erase_length(); ++rest) {
            changed += looks_same(before[rest], after[rest], table) ? 0 : 1;
          }
          if (FrameWriter::erase_length() < changed) {
            writer.erase_to_line_end(row, column);
            break;
          }
        }
      }
      // The cells after it that change to the same glyph go with it.
      int count = 1;
      if (can_repeat) {
        while (column + count < end && after[column + count] == cell &&
               !looks_same(before[column + count], cell, table)) {
          ++count;
        }
      }
      writer.write_run(row, column, count);
      column += count - 1;
    }
  }
  std::string frame = writer.finish();
  if (frame.size() >= budget) {
    return std::nullopt;
  }
  return frame;
}

// The bytes of the glyphs of `screen` that are not blanks in normal colours,
// counted up to `limit` at most.
std::size_t glyph_bytes(const pc::TextScreen& screen, GlyphSet glyphs,
                        std::size_t limit) {
  const GlyphTable& table = glyph_table(glyphs);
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

// Whether every row of `screen` is blank, as a cleared terminal shows it.
bool is_blank_screen(const pc::TextScreen& screen, GlyphSet glyphs) {
  const GlyphTable& table = glyph_table(glyphs);
  for (int row = 0; row < pc::kRows; ++row) {
    const pc::TextScreen::Row& cells = screen.row(row);
    if (std::memcmp(cells.data(), kBlankRow.data(), sizeof cells) != 0 &&
        blank_from(cells, table) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string render_changes(const pc::TextScreen& shown,
                           const pc::TextScreen& wanted, GlyphSet glyphs,
                           CharacterRepeat repeat, std::uint32_t written_rows) {
  // A screen that turns blank (the last one, as the program ends) is a
  // clear and a cursor move unless the changes stay short; they are
  // written only so far as to know that.
  if (is_blank_screen(wanted, glyphs)) {
    if (std::optional<std::string> changes =
            render_from(shown, wanted, glyphs, repeat, "", shown.cursor(),
                        kLongFrame, written_rows)) {
      return std::move(*changes);
    }
    return render_full(wanted, glyphs, repeat);
  }
  std::string changes =
      *render_from(shown, wanted, glyphs, repeat, "", shown.cursor(),
                   std::string::npos, written_rows);
  // A screen that turns mostly blank is shorter cleared and drawn anew; it
  // is drawn only where it can be shorter, since it writes at least every
  // glyph that is not a blank.
  if (changes.size() >= kLongFrame &&
      kClearScreenSize + glyph_bytes(wanted, glyphs, changes.size()) <
          changes.size()) {
    std::string redrawn = render_full(wanted, glyphs, repeat);
    if (redrawn.size() < changes.size()) {
      return redrawn;
    }
  }
  return changes;
}

std::string render_full(const pc::TextScreen& wanted, GlyphSet glyphs,
                        CharacterRepeat repeat) {
  // A cleared terminal shows blanks in normal colours, as a blank screen
  // does, with the cursor at the top-left corner.
  static const pc::TextScreen kCleared;
  return *render_from(kCleared, wanted, glyphs, repeat, clear_screen(),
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
  std::string notice = clear_screen();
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
