#!/usr/bin/env bash
# korva with the real menu in a real terminal (tmux, 80 x 25, UTF-8) on a
# menu made by --init: run an entry and come back to a fresh screen, a failing
# command, the help and back, the exit, and a broken entry file.
# Usage: bash korva_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
name=korva_test
socket="korva-$$-main"
work=$(mktemp -d)
keep="$build_dir/e2e-failures/$name"
menu="$work/menu"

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
  if [ -n "${expected:-}" ]; then
    echo "--- expected screen / +++ captured screen:"
    diff <(printf '%s\n' "$expected") "$keep/screen.txt" || true
  fi
  echo "--- screen (kept in $keep/screen.txt):"
  cat "$keep/screen.txt" 2>/dev/null || true
  exit 1
}

# Polls the pane until `text` shows, for up to `limit` seconds.
wait_for() {
  local text=$1 limit=${2:-30}
  local deadline=$((SECONDS + limit))
  until capture | grep -qF -- "$text"; do
    ((SECONDS < deadline)) || fail "no \"$text\" on the screen within ${limit}s"
    sleep 0.1
  done
}

# The menu drops keys typed while it writes (as it always did), so each key
# is sent once the screen shows what the one before did.
press() {
  tm send-keys -t korva "$1"
  wait_for "$2"
}

# Polls until the whole screen is `expected` (the blank rows at its end, as
# command substitution drops them, do not count).
wait_for_screen() {
  local deadline=$((SECONDS + 30))
  until [ "$(capture)" = "$expected" ]; do
    ((SECONDS < deadline)) || fail "$1"
    sleep 0.1
  done
}

# Polls until korva has ended; sets `status` to its exit code. (The pane's
# shell notes the code in a file: tmux itself sometimes leaves a pane that has
# ended unreaped, without a status.)
wait_for_exit() {
  local deadline=$((SECONDS + 30))
  until [ -s "$work/status" ]; do
    ((SECONDS < deadline)) || fail "korva did not end within 30s"
    sleep 0.1
  done
  status=$(cat "$work/status")
}

# The pane's shell outlives korva to note its exit code; it catches Ctrl-C
# (a caught signal is reset for korva, an ignored one would not be).
start_korva() {
  tm kill-server >/dev/null 2>&1 || true
  rm -f "$work/status"
  LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s korva \
    "trap : INT QUIT; env LANG=C.UTF-8 LC_ALL=C.UTF-8 $build_dir/korva $1; echo \$? >$work/status; exec sleep 3600"
}

# An entry file as the menu writes it: 36 + CR LF + 36 + CR LF + 52 x 1Ah.
entry() {
  printf '%-36s\r\n%-36s\r\n' "$2" "$3" >"$1"
  head -c 52 /dev/zero | tr '\0' '\032' >>"$1"
}

"$build_dir/korva" --init "$menu" >/dev/null
entry "$menu/H" "Write a file" "echo ran >> out.txt"
entry "$menu/I" "A command that fails" "no-such-command-here; exit 3"

# The screen at every start: the sample entries, the two above, the pointer
# on A, the prompt area blank.
expected=$(cat <<'SCREEN'
                                 QEV  DATA  SYSTEMS
                         TAMBERLIN - MENU      Version  2.0
-----------------------------------------------------------------------------
|    File Description                    |  Path                            |
-----------------------------------------------------------------------------
A ► List the files in this directory     | ls -la; read -p 'Press Enter ' x
B   Free space on the file systems       | df -h; read -p 'Press Enter ' x
C   Memory in use                        | free -h; read -p 'Press Enter ' x
D   Date and time                        | date; read -p 'Press Enter ' x
E   Running programs (q to quit)         | top
F   Edit the notes file                  | ${EDITOR:-vi} notes.txt
G   A shell (type exit to come back)     | ${SHELL:-sh}
H   Write a file                         | echo ran >> out.txt
I   A command that fails                 | no-such-command-here; exit 3
J                                        |
-----------------------------------------------------------------------------
|        F1 - Execute      F3 - Change      F5 - Help      F7 - Exit        |
-----------------------------------------------------------------------------
SCREEN
)

start_korva "$menu"
wait_for_screen "the menu's first screen is not the expected one"

# F1 y on H (Up from A goes round to J): the command runs, the menu comes
# back with a fresh screen.
press Up "J ►"
press Up "I ►"
press Up "H ►"
press F1 "Execute Write a file                         ?    Y or N"
tm send-keys -t korva y
wait_for_screen "no fresh menu after running H"
[ "$(cat "$menu/out.txt" 2>/dev/null)" = ran ] || fail "H's command did not run"

# A command that fails: the menu comes back all the same.
press Up "J ►"
press Up "I ►"
press F1 "Execute A command that fails"
tm send-keys -t korva y
wait_for_screen "no fresh menu after a failing command"

# F5: the help, then after a key the menu again.
tm send-keys -t korva F5
wait_for "Press any key to continue . . ."
capture | grep -qF "KORVA MENU - HELP" || fail "the help text is not shown"
capture | grep -qF "QEV  DATA  SYSTEMS" && fail "the screen was not cleared for the help"
tm send-keys -t korva Space
wait_for_screen "no fresh menu after the help"

# F7: the farewell, and korva ends with 0.
tm send-keys -t korva F7
wait_for "Thank you for using  QEV  Tamberlin Menu"
expected=""
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"

# A broken entry file: the report stays on the screen, korva ends with 255,
# and the 0Z.BAT left from before is not carried out.
printf 'Only one line\r\n' >"$menu/C"
printf 'echo again >> out.txt               \r\nKORVA\r\n' >"$menu/0Z.BAT"
start_korva "$menu"
wait_for "INPUT/OUTPUT ERROR"
wait_for_exit
[ "$status" = 255 ] || fail "korva ended with $status after a broken entry file, not 255"
# (tmux's own line about the ended pane may push the screen up a row.)
tm capture-pane -p -S - -t korva | grep -qF "QEV  DATA  SYSTEMS" ||
  fail "the title lines are gone"
capture | grep -qF "TAMBERLIN - MENU      Version  2.0" ||
  fail "the title lines are gone"
[ "$(cat "$menu/out.txt")" = ran ] || fail "the old 0Z.BAT was carried out"

echo "PASS: $name"
