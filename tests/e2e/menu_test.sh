#!/usr/bin/env bash
# korva-menu in a real terminal (tmux, 80 x 25, UTF-8): ten entry files, two
# Downs, F1 and "y". The pane must show what the in-process run shows, and
# 0Z.BAT must hold the Run form of entry C, byte for byte.
# Usage: bash menu_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: menu_test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
menu="$build_dir/korva-menu"
work=$(mktemp -d)
socket="korva-$$-menu"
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

# Polls the pane until line ROW (0-based) matches the extended regex, or
# gives up after a generous limit.
wait_for_row() {
  local row=$1 pattern=$2 what=$3
  for _ in $(seq 1 600); do
    capture
    if sed -n "$((row + 1))p" "$pane" | grep -Eq -- "$pattern"; then
      return 0
    fi
    sleep 0.1
  done
  fail "timed out waiting for $what (row $row: /$pattern/)"
}

# Polls until the terminal's cursor stands at ROW,COLUMN, where the menu
# waits for a key.
wait_for_cursor() {
  local want="$1,$2"
  for _ in $(seq 1 600); do
    if [ "$(tmux -L "$socket" display -p -t menu '#{cursor_y},#{cursor_x}')" = "$want" ]; then
      return 0
    fi
    sleep 0.1
  done
  capture
  fail "timed out waiting for the cursor at $want"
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
tmux -L "$socket" -f /dev/null new-session -d -s menu -x 80 -y 25 -c "$work" \
  "LANG=C.UTF-8 LC_ALL=C.UTF-8 '$menu'; echo \"exit=\$?\"; exec sleep 3600"

# The pointer starts on entry A; each Down moves it one row.
wait_for_row 5 '^A ► Word Processor' 'the main screen'
wait_for_cursor 22 20
tmux -L "$socket" send-keys -t menu Down
wait_for_row 6 '^B ► Spreadsheet' 'the pointer on B'
wait_for_cursor 22 20
tmux -L "$socket" send-keys -t menu Down
wait_for_row 7 '^C ► Database' 'the pointer on C'
wait_for_cursor 22 20
tmux -L "$socket" send-keys -t menu F1
wait_for_row 22 '^ {20}Execute Database {29}\?    Y or N$' 'the Run question'
tmux -L "$socket" send-keys -t menu y
for _ in $(seq 1 600); do
  capture
  if grep -q '^exit=' "$pane"; then
    break
  fi
  sleep 0.1
done
sed -n '24,$p' "$pane" | grep -qx 'exit=0' || fail "no exit=0 below the question"

# The screen stays as the menu left it: rows 0 to 22 as the in-process run
# of the same keys leaves them.
expected="$work/expected.txt"
sed -n '1,23p' "$source_dir/tests/scenarios/run_accepted/screen.txt" |
  sed 's/ *$//' >"$expected"
if ! sed -n '1,23p' "$pane" | sed 's/ *$//' | diff -u "$expected" - >&2; then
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
if ! cmp "$want" "$work/0Z.BAT" >&2; then
  od -c "$work/0Z.BAT" >&2
  fail "0Z.BAT differs"
fi
echo "PASS: menu run in tmux"
