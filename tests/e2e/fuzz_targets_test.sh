#!/usr/bin/env bash
# The fuzz targets are declared in fuzz/targets.cmake alone: each declared
# target has its fuzz/NAME.cpp and every fuzz/*_fuzz.cpp is declared, the
# tests that seed it exist and give it seeds (fuzz/seed_corpus.sh), and
# fuzz/README.md's table has one row for each, in the same order.
# Usage: bash fuzz_targets_test.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d "$1/fuzz_targets_test.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

declared=$(cmake -P fuzz/targets.cmake)
[ -n "$declared" ] || { echo "FAIL: no targets read from fuzz/targets.cmake" >&2; exit 1; }
names=()
while IFS='|' read -r name _ seeds; do
  names+=("$name")
  [ -f "fuzz/$name.cpp" ] || fail "$name is declared and fuzz/$name.cpp is not there"
  [ -n "$seeds" ] || fail "$name names no tests to seed it"
  for file in $seeds; do
    [ -f "$file" ] || fail "$name is seeded from $file, which is not there"
  done
done <<<"$declared"

for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  printf '%s\n' "${names[@]}" | grep -qx "$name" ||
    fail "$source is not declared in fuzz/targets.cmake"
done

bash fuzz/seed_corpus.sh "$work/corpus"
for name in "${names[@]}"; do
  [ -n "$(ls -A "$work/corpus/$name" 2>/dev/null)" ] || fail "$name has no seeds"
done

# The README's table: the first column of each row after the header.
rows=$(sed -n 's/^| `\([a-z_]*_fuzz\)` |.*/\1/p' fuzz/README.md)
if [ "$rows" != "$(printf '%s\n' "${names[@]}")" ]; then
  fail "fuzz/README.md's table lists, in order:
$rows
and fuzz/targets.cmake declares:
$(printf '%s\n' "${names[@]}")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "fuzz targets: ${#names[@]} declared, seeded and in the README"
