#!/usr/bin/env bash
# What the README says that a script can try: the SIGPIPE example, run as
# the README writes it (its lines taken from between its markers, the man
# page holding the same), shows 141 and says nothing; and the Quick start's
# apt-get line names every package that .ci/run installs for the tests, and
# nothing that .ci/run does not install.
# Usage: bash readme_statements_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start readme_statements_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readme="$source_dir/README.md"

# --- The SIGPIPE example ----------------------------------------------------
fail_context="SIGPIPE example"
sed -n '/^<!-- SIGPIPE example:/,/^<!-- end of the SIGPIPE example -->/p' \
  "$readme" | grep -v '^<!--' | grep -v '^```' >"$work/example.sh"
[ "$(wc -l <"$work/example.sh")" -ge 2 ] ||
  fail "no SIGPIPE example between its markers in README.md"
# The man page's copy: the same lines, roff's \- read as -.
sed 's/\\-/-/g' "$source_dir/doc/korva.1" >"$work/manual.txt"
while IFS= read -r line; do
  grep -qxF -- "$line" "$work/manual.txt" ||
    note_failure "the man page lacks the example's line: $line"
done <"$work/example.sh"
"$build_dir/korva" --init "$work/menu" >/dev/null
sed "s|~/menu|$work/menu|g" "$work/example.sh" >"$work/run.sh"
said=$(PATH="$build_dir:$PATH" bash "$work/run.sh" 2>"$work/errors") ||
  fail "the example ended with $?: $(cat "$work/errors")"
[ "$said" = 141 ] || note_failure "the example showed \"$said\", not 141"
[ ! -s "$work/errors" ] || note_failure "the example said: $(cat "$work/errors")"

# --- The packages -------------------------------------------------------------
fail_context="package lines"
# The words of the Quick start's apt-get line (its continuation lines too).
readme_packages=$(sed -n '/^## Quick start/,/^## /p' "$readme" |
  sed -n '/^sudo apt-get install/,/[^\\]$/p' | tr -d '\\' | tr ' ' '\n' |
  grep -vE '^(sudo|apt-get|install|)$' | sort -u)
# The words of .ci/run's `for package in ...; do` list.
ci_packages=$(sed -n '/^for package in/,/; do$/p' "$source_dir/.ci/run" |
  sed 's/^for package in//; s/; do$//' | tr -d '\\' | tr ' ' '\n' |
  grep -v '^$' | sort -u)
[ -n "$readme_packages" ] || fail "no apt-get line in the README's Quick start"
[ -n "$ci_packages" ] || fail "no package list in .ci/run"
# CI's own tools, which make test does not use: the sanitizers' and fuzzers'
# clang, the format and tidy checks, the benchmarks and the speed guard.
ci_only="clang libclang-rt-14-dev clang-format clang-tidy valgrind libbenchmark-dev"
for package in $ci_packages; do
  [[ " $ci_only " == *" $package "* ]] && continue
  grep -qx -- "$package" <<<"$readme_packages" ||
    note_failure ".ci/run installs $package, which the README's apt-get line lacks"
done
for package in $readme_packages; do
  grep -qx -- "$package" <<<"$ci_packages" ||
    note_failure "the README's apt-get line names $package, which .ci/run does not install"
done

harness_end
