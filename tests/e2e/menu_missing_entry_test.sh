#!/usr/bin/env bash
# korva-menu in a real terminal (tmux, 80 x 25, UTF-8) with entry file "C"
# missing: the run ends with the report below the title lines, the report
# stays readable in the pane after the program has ended, the exit code is
# 255, and "C" now exists, empty.
# Usage: bash menu_missing_entry_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: menu_missing_entry_test.sh BUILD_DIR}" && pwd)
menu="$build_dir/korva-menu"
work=$(mktemp -d)
socket="korva-$$-menu-missing"
pane="$work/pane.txt"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ "${failed:-0}" = 1 ]; then
    echo "kept for inspection: $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

fail() {
  failed=1
  echo "FAIL: $*" >&2
  if [ -f "$pane" ]; then
    echo "--- pane:" >&2
    cat "$pane" >&2
  fi
  exit 1
}

capture() { tmux -L "$socket" capture-pane -p -t menu >"$pane"; }

for letter in A B D E F G H I J; do
  printf 'Entry %s\r\nPROGRAM%s.EXE\r\n' "$letter" "$letter" >"$work/$letter"
done

[ -x "$menu" ] || fail "no program at $menu"
tmux -L "$socket" -f /dev/null new-session -d -s menu -x 80 -y 25 -c "$work" \
  "LANG=C.UTF-8 LC_ALL=C.UTF-8 '$menu'; echo \"exit=\$?\"; exec sleep 3600"

# The shell's echo comes only after the program has ended.
for _ in $(seq 1 600); do
  capture
  if grep -q '^exit=' "$pane"; then
    break
  fi
  sleep 0.1
done

expected="$work/expected.txt"
{
  printf '%33sQEV  DATA  SYSTEMS\n' ''
  printf '%25sTAMBERLIN - MENU      Version  2.0\n' ''
  printf '\n\n'
  printf 'Runtime error: INPUT/OUTPUT ERROR\n'
  printf '\n'
  printf 'Pgm was executing line ???? in routine MAIN\n'
  printf '\n'
} >"$expected"
if ! sed -n '1,8p' "$pane" | sed 's/ *$//' | diff -u "$expected" - >&2; then
  fail "the pane does not show the report as expected"
fi
sed -n '9,$p' "$pane" | grep -qx 'exit=255' || fail "exit code is not 255"

[ -f "$work/C" ] || fail "entry file C was not created"
[ ! -s "$work/C" ] || fail "entry file C is not empty"
echo "PASS: missing entry file reported in tmux"
