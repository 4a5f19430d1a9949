#!/usr/bin/env bash
# korva-menu in a real terminal (tmux, 80 x 25, UTF-8) with entry file "C"
# missing: the run ends with the report below the title lines, the report
# stays readable in the pane after the program has ended, the exit code is
# 255, and "C" now exists, empty.
# Usage: bash missing_entry_report_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start missing_entry_report_test "$@"
menu="$build_dir/korva-menu"
screen="$work/screen.txt"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

for letter in A B D E F G H I J; do
  printf 'Entry %s\r\nPROGRAM%s.EXE\r\n' "$letter" "$letter" >"$work/$letter"
done

[ -x "$menu" ] || fail "no program at $menu"
open_pane -c "$work" \
  "LANG=C.UTF-8 LC_ALL=C.UTF-8 '$menu'; echo \"exit=\$?\"; exec sleep 3600"

# The shell's echo comes only after the program has ended.
wait_until 60 shows_pattern '^exit=' || fail "the menu did not end within 60s"
capture >"$screen"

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
if ! sed -n '1,8p' "$screen" | sed 's/ *$//' | diff -u "$expected" -; then
  fail "the pane does not show the report as expected"
fi
sed -n '9,$p' "$screen" | grep -qx 'exit=255' || fail "exit code is not 255"

[ -f "$work/C" ] || fail "entry file C was not created"
[ ! -s "$work/C" ] || fail "entry file C is not empty"
harness_end
