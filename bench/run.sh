#!/usr/bin/env bash
# `make bench`: the peers where they can be installed, a Release build with
# the benchmarks and a fully static one, then the terminal benchmark's
# table. Arguments go on to
# korva_pty_bench (--runs N, --round-trips N, --no-callgrind).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}

# dialog, whiptail and iselect are measured beside Korva where they are
# installed; valgrind and strace give the instruction and syscall counts.
missing=()
for tool in dialog whiptail iselect valgrind strace; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] &&
   command -v apt-get >/dev/null 2>&1; then
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; } \
    >/dev/null 2>&1 || echo "(could not install them all; the missing ones are skipped)"
fi

# The packaged build (the system's C library and libtinfo) and, beside it,
# the fully static one of KORVA_STATIC.
static_build=${BENCH_STATIC_BUILD_DIR:-build-bench-static}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVA_BENCH=ON \
  -DKORVA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
cmake -S . -B "$static_build" -DCMAKE_BUILD_TYPE=Release -DKORVA_STATIC=ON \
  -DKORVA_TESTS=OFF >/dev/null
cmake --build "$static_build" -j "$jobs" --target korva-menu >/dev/null
export LC_ALL=C.UTF-8
"$build/bench/korva_pty_bench" --static-build "$static_build" "$@" "$build"
