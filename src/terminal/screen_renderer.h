// The bytes that make a terminal show a text screen: only the cells that
// changed, the shortest cursor moves, an erase for the rest of a row that
// turns blank, a run of one glyph repeated where the terminal can, then the
// cursor where the text screen has it. Plain code: returns bytes, writes
// nothing, knows no tty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/text_screen.h"

namespace korva::terminal {

// How glyphs reach the terminal: as Unicode in UTF-8, or as plain ASCII
// stand-ins where the locale cannot show Unicode.
enum class GlyphSet { kUnicode, kAscii };

// Whether the terminal repeats the character before with ANSI's REP
// (CSI n b), as its terminfo entry says: a run of one ASCII glyph then goes
// as the glyph and REP where that is shorter, as curses sends it.
enum class CharacterRepeat { kNone, kAnsiRep };

// The cursor to the top-left corner, then the whole screen erased: how the
// terminal is cleared, by the renderer (in normal colours) and by CLS.
inline constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

// The bytes that turn a terminal showing `shown` (its cursor at
// shown.cursor()) into one showing `wanted`. Cells that look the same are
// not sent again; where clearing the terminal and drawing `wanted` anew is
// shorter (a screen that turns mostly blank), that is sent. Cells are drawn
// in the terminal's normal colours: attribute 07h is the only one the text
// screen holds.
// `written_rows` (bit n for row n) holds every row where `wanted` may
// differ from `shown`; the others are not looked at.
std::string render_changes(
    const pc::TextScreen& shown, const pc::TextScreen& wanted, GlyphSet glyphs,
    CharacterRepeat repeat = CharacterRepeat::kNone,
    std::uint32_t written_rows = pc::TextScreen::kAllRows);

// Clears the terminal and draws `wanted` from nothing, at its top-left
// corner: for the first frame and after the terminal was resized.
std::string render_full(const pc::TextScreen& wanted, GlyphSet glyphs,
                        CharacterRepeat repeat = CharacterRepeat::kNone);

// Clears the terminal and says, on a line each, that it is too small
// (`columns` x `rows`) for the 80 x 25 screen and that keys are ignored
// meanwhile, but for what `hint` names ("F7 leaves").
std::string render_size_notice(int columns, int rows,
                               std::string_view hint = {});

}  // namespace korva::terminal
