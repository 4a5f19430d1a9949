#!/usr/bin/env bash
# Runs every fuzz target of a KORVA_FUZZ build for a bounded time, all at
# once, each from a seed corpus made out of the tests' data:
#   fuzz/run_all.sh BUILD [SECONDS]     (20 s each unless told)
# A crash, a sanitizer report, a timeout or an abort of a target's own check
# fails the run; the input that did it is kept in BUILD/fuzz-findings and
# becomes a regression case (see fuzz/README.md).
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-20}
# The targets as fuzz/targets.cmake declares them.
targets=()
while IFS='|' read -r target _; do
  targets+=("$target")
done < <(cmake -P fuzz/targets.cmake)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets read from fuzz/targets.cmake" >&2; exit 1; }

corpus=$build/fuzz-corpus
findings=$build/fuzz-findings
logs=$build/fuzz-logs
rm -rf "$corpus" "$logs"
mkdir -p "$findings" "$logs"
bash fuzz/seed_corpus.sh "$corpus" || exit 1
# The regression cases run first, as seeds.
for target in "${targets[@]}"; do
  if [ -d "fuzz/regressions/$target" ]; then
    cp fuzz/regressions/"$target"/* "$corpus/$target/"
  fi
done

pids=()
for target in "${targets[@]}"; do
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$corpus/$target" \
    >"$logs/$target.log" 2>&1 &
  pids+=($!)
done
passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "$target: $(grep -m1 -E '^stat::number_of_executed_units' "$logs/$target.log" | awk '{print $2}') inputs, no finding"
  else
    failed=$((failed + 1))
    echo "$target: FINDING"
    tail -40 "$logs/$target.log"
    for file in "$findings/$target"-*; do
      [ -f "$file" ] && { echo "-- $file:"; od -A x -t x1z "$file" | head -20; }
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
