// What the terminal console costs per frame: a full redraw of the main
// screen, and the frame after one pointer move (two cells change).
#include <benchmark/benchmark.h>

#include "pc/text_screen.h"
#include "terminal/screen_renderer.h"

namespace {

using korva::pc::TextScreen;
using korva::terminal::GlyphSet;

TextScreen busy_screen() {
  TextScreen screen;
  for (int row = 0; row < korva::pc::kRows - 1; ++row) {
    screen.set_cursor({row, 0});
    for (int column = 0; column < 79; ++column) {
      // The remainder keeps the bytes within 20h to FEh, so no code below 20h is written, and the
      // pattern shifts by seven from row to row: row 5, column 2 gives 37, the byte 45h.
      screen.put_byte(
          static_cast<korva::pc::Byte>(0x20 + (row * 7 + column) % 0xDF));
    }
  }
  screen.set_cursor({22, 20});
  return screen;
}

void BM_FullRedraw(benchmark::State& state) {
  const TextScreen screen = busy_screen();
  const auto glyphs = static_cast<GlyphSet>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = korva::terminal::render_full(screen, glyphs);
    // Overwritten, not summed: the same frame is rendered on each pass, so the last size is the
    // size per frame.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRedraw)
    ->Arg(static_cast<int>(GlyphSet::kUnicode))
    ->Arg(static_cast<int>(GlyphSet::kAscii));

void BM_PointerMoveFrame(benchmark::State& state) {
  const TextScreen before = busy_screen();
  TextScreen after = before;
  after.set_cursor({5, 2});
  // The pattern put 45h here and 4Ch at row 6, so both writes change a cell.
  after.put_byte(' ');
  after.set_cursor({6, 2});
  after.put_byte(0x10);
  // Back where busy_screen left the cursor, so its position adds no difference.
  after.set_cursor({22, 20});
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Neither screen is updated between passes, so each pass compares the same pair.
    const std::string out =
        korva::terminal::render_changes(before, after, GlyphSet::kUnicode);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PointerMoveFrame);

}  // namespace
