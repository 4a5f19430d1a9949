#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, the help text and the
# manual page land where they belong, and the installed korva finds the
# installed menu by itself. Usage: bash korva_install_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
name=korva_install_test
socket="korva-$$-install"
work=$(mktemp -d)
prefix="$work/prefix"
keep="$build_dir/e2e-failures/$name"

tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

capture() { tm capture-pane -p -t korva; }

fail() {
  mkdir -p "$keep"
  capture >"$keep/screen.txt" 2>/dev/null || true
  echo "FAIL: $*"
  echo "--- screen (kept in $keep/screen.txt):"
  cat "$keep/screen.txt" 2>/dev/null || true
  exit 1
}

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
# The pane's shell outlives korva to note its exit code.
LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s korva \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 $prefix/bin/korva $work/menu; echo \$? >$work/status; exec sleep 3600"
deadline=$((SECONDS + 30))
until capture | grep -qF "QEV  DATA  SYSTEMS"; do
  ((SECONDS < deadline)) || fail "the installed korva showed no menu within 30s"
  sleep 0.1
done
tm send-keys -t korva F7
deadline=$((SECONDS + 30))
until [ -s "$work/status" ]; do
  ((SECONDS < deadline)) || fail "the installed korva did not end after F7"
  sleep 0.1
done
status=$(cat "$work/status")
[ "$status" = 0 ] || fail "the installed korva ended with $status after F7"

echo "PASS: $name"
