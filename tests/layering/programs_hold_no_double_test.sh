#!/usr/bin/env bash
# The shipped programs hold no test double: none of the doubles' classes is
# among the symbols of korva or korva-menu.
# Usage: bash programs_hold_no_double_test.sh BUILD_DIR
set -euo pipefail
build=$1
doubles='ScriptedConsole|FaultyDisk|MemoryDisk|RecordingRunner|parse_key_script'
for program in korva korva-menu; do
  [ -x "$build/$program" ] || { echo "no program $build/$program" >&2; exit 1; }
  symbols=$(nm -C "$build/$program")
  found=$(grep -E "$doubles" <<<"$symbols" || true)
  if [ -n "$found" ]; then
    echo "$program holds test doubles:" >&2
    echo "$found" | head -5 >&2
    exit 1
  fi
  # The check means something only while the symbols are there to be read.
  grep -q 'korva::' <<<"$symbols" ||
    { echo "$program has no korva symbols to look through" >&2; exit 1; }
done
