#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made from the string literals of the
# tests that cover the same code: fuzz/seed_corpus.sh OUT makes OUT/<target>/
# with one file per literal (C escapes decoded).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1

# The literals of the given files, one per line, quotes taken off.
literals() {
  grep -ohE '"([^"\\]|\\.)*"' "$@" | sed 's/^"//; s/"$//' | sort -u
}

# seed TARGET PREFIX FILE...: each literal, PREFIX before it, as a seed.
seed() {
  local target=$1 prefix=$2
  shift 2
  mkdir -p "$out/$target"
  local n=0 literal
  while IFS= read -r literal; do
    n=$((n + 1))
    printf '%b%b' "$prefix" "$literal" >"$out/$target/test-$n"
  done < <(literals "$@")
}

# The key decoder reads a terminal family first (00h: tmux's), then a
# control byte before each chunk: 1Fh is 31 bytes read at once, no pause.
seed key_decoder_fuzz '\x00\x1f' tests/terminal/key_decoder_test.cpp
seed record_layout_fuzz '' tests/services/record_layout_test.cpp \
  tests/services/records_test.cpp
seed batch_line_fuzz '' tests/wrapper/batch_test.cpp
seed entry_text_fuzz '' tests/wrapper/set_entry_test.cpp \
  tests/wrapper/user_check_test.cpp
seed line_editor_fuzz '' tests/services/units_test.cpp \
  tests/services/records_test.cpp tests/services/screen_keyboard_test.cpp
seed entries_load_fuzz '' tests/menu/entries_test.cpp \
  tests/wrapper/entry_reader_test.cpp
# And a whole menu: the entry-file literals as A to J, cut by FEh.
literals tests/menu/entries_test.cpp | head -10 | while IFS= read -r literal; do
  printf '%b\xfe' "$literal"
done >"$out/entries_load_fuzz/whole-menu"
