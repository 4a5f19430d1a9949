#!/usr/bin/env bash
# korva-menu in a real terminal (tmux, 80 x 25, UTF-8): ten entry files, two
# Downs, F1 and "y". The pane must show what the in-process run shows, and
# 0Z.BAT must hold the Run form of entry C, byte for byte.
# Usage: bash pane_and_run_form_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start pane_and_run_form_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
menu="$build_dir/korva-menu"
screen="$work/screen.txt"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# Polls the pane until line ROW (0-based) matches the extended regex, or
# gives up after a generous limit.
row_matches() { capture | sed -n "$(($1 + 1))p" | grep -Eq -- "$2"; }
wait_for_row() {
  wait_until 60 row_matches "$1" "$2" ||
    fail "timed out waiting for $3 (row $1: /$2/)"
}

# Polls until the terminal's cursor stands at ROW,COLUMN, where the menu
# waits for a key.
cursor_at() { [ "$(tm display -p -t "$pane" '#{cursor_y},#{cursor_x}')" = "$1" ]; }
wait_for_cursor() {
  wait_until 60 cursor_at "$1,$2" || fail "timed out waiting for the cursor at $1,$2"
}

# Entry files written by hand: two lines each, CR LF.
entry() { printf '%s\r\n%s\r\n' "$2" "$3" >"$work/$1"; }
entry A 'Word Processor' 'C:\WP\WP.EXE'
entry B 'Spreadsheet' 'C:\LOTUS\123.EXE'
entry C 'Database' 'C:\DBASE\DBASE.EXE'
entry D 'Communications' 'C:\COMM\PROCOMM.EXE /B2400'
entry E 'General Ledger' 'C:\ACCT\GL.EXE'
entry F 'Disk Utilities' 'C:\NU\NU.EXE'
entry G 'Directory of drive A' 'DIR A: /W'
entry H 'Check disk' 'CHKDSK C:'
entry I 'Games' 'C:\GAMES\MENU.BAT'
entry J 'Backup of drive C onto diskettes, A:' 'C:\DOS\BACKUP.COM C:\*.* A: /S /L /M'

[ -x "$menu" ] || fail "no program at $menu"
open_pane -c "$work" \
  "LANG=C.UTF-8 LC_ALL=C.UTF-8 '$menu'; echo \"exit=\$?\"; exec sleep 3600"

# The pointer starts on entry A; each Down moves it one row.
wait_for_row 5 '^A ► Word Processor' 'the main screen'
wait_for_cursor 22 20
send_keys Down
wait_for_row 6 '^B ► Spreadsheet' 'the pointer on B'
wait_for_cursor 22 20
send_keys Down
wait_for_row 7 '^C ► Database' 'the pointer on C'
wait_for_cursor 22 20
send_keys F1
wait_for_row 22 '^ {20}Execute Database {29}\?    Y or N$' 'the Run question'
send_keys y
wait_until 60 shows_pattern '^exit=' || fail "the menu did not end within 60s"
capture >"$screen"
sed -n '24,$p' "$screen" | grep -qx 'exit=0' || fail "no exit=0 below the question"

# The screen stays as the menu left it: rows 0 to 22 as the in-process run
# of the same keys leaves them.
expected="$work/expected.txt"
sed -n '1,23p' "$source_dir/tests/scenarios/run_accepted/screen.txt" |
  sed 's/ *$//' >"$expected"
if ! sed -n '1,23p' "$screen" | sed 's/ *$//' | diff -u "$expected" -; then
  fail "the pane differs from the expected screen"
fi

# The Run form: the command padded to 36 characters, CR LF, KORVA, CR LF,
# then 1Ah up to 128 bytes.
want="$work/want.bin"
{
  printf '%-36s\r\nKORVA\r\n' 'C:\DBASE\DBASE.EXE'
  for _ in $(seq 1 83); do printf '\032'; done
} >"$want"
[ -f "$work/0Z.BAT" ] || fail "no 0Z.BAT"
if ! cmp "$want" "$work/0Z.BAT"; then
  od -c "$work/0Z.BAT"
  fail "0Z.BAT differs"
fi
harness_end
