#!/usr/bin/env bash
# Configuring where GoogleTest cannot be found: the build says once that the
# tests are off and what to install, builds no test, and `make test` fails
# with the same words before it builds anything.
# Usage: bash build_without_googletest_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start build_without_googletest_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
message="korva: the tests are off: GoogleTest was not found. To build and run them, install it (on Debian: apt-get install libgtest-dev) and run make test again."
no_gtest=(BUILD_DIR="$work/build" CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

make -s -C "$source_dir" configure "${no_gtest[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configuring without GoogleTest failed"; }
count=$(grep -cxF -- "$message" "$work/configure.log" || true)
[ "$count" = 1 ] ||
  fail "configuring said $count times that the tests are off: $(cat "$work/configure.log")"
if grep -q "_tests" "$work/build/Makefile"; then
  fail "the build still has test programs"
fi

if make -s -C "$source_dir" test "${no_gtest[@]}" >"$work/test.log" 2>&1; then
  fail "make test succeeded without GoogleTest"
fi
grep -E -B1 "^make(\[[0-9]+\])?: \*\*\*" "$work/test.log" | head -1 | grep -qxF -- "$message" ||
  fail "make test did not end with the message: $(cat "$work/test.log")"
[ ! -e "$work/build/korva" ] || fail "make test built the programs before it failed"

harness_end
