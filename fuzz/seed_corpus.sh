#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made from the string literals of the
# tests that cover the same code (fuzz/targets.cmake names them for each
# target): fuzz/seed_corpus.sh OUT makes OUT/<target>/ with one file per
# literal (C escapes decoded).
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

# Each target of fuzz/targets.cmake from the tests it names there.
declared=$(cmake -P fuzz/targets.cmake)
[ -n "$declared" ] || { echo "no targets read from fuzz/targets.cmake" >&2; exit 1; }
while IFS='|' read -r target prefix seeds; do
  read -ra files <<<"$seeds"
  seed "$target" "$prefix" "${files[@]}"
done <<<"$declared"
# And a whole menu: the entry-file literals as A to J, cut by FEh.
literals tests/menu/entries_test.cpp | head -10 | while IFS= read -r literal; do
  printf '%b\xfe' "$literal"
done >"$out/entries_load_fuzz/whole-menu"
