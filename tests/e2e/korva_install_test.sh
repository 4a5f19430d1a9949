#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, the help text and the
# manual page land where they belong, and the installed korva finds the
# installed menu by itself. Usage: bash korva_install_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_install_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$work/prefix"

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

for file in bin/korva libexec/korva/korva-menu; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
cmp -s "$prefix/share/korva/KORVA.HLP" "$source_dir/data/KORVA.HLP" ||
  fail "share/korva/KORVA.HLP is not the help text"
cmp -s "$prefix/share/man/man1/korva.1" "$source_dir/doc/korva.1" ||
  fail "share/man/man1/korva.1 is not the manual page"
"$prefix/bin/korva" --version | grep -qx "korva [0-9.]*" ||
  fail "the installed korva does not tell its version"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/korva.1" 2>&1)
  [ -z "$warnings" ] || fail "the manual page has roff warnings: $warnings"
fi

# The installed korva runs the installed menu on an --init directory.
"$prefix/bin/korva" --init "$work/menu" >/dev/null
start_program "$prefix/bin/korva $work/menu"
wait_until 30 shows "QEV  DATA  SYSTEMS" ||
  fail "the installed korva showed no menu within 30s"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "the installed korva ended with $status after F7"

harness_end
