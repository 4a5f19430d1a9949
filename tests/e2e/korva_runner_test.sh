#!/usr/bin/env bash
# The wrapper's terminal side in a real terminal, with a stand-in for the
# menu program: Ctrl-C stops the command and not korva, PAUSE takes a whole
# function key in raw mode and gives the terminal back, a failed menu leaves
# the old 0Z.BAT alone. Usage: bash korva_runner_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
name=korva_runner_test
socket="korva-$$-runner"
work=$(mktemp -d)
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
  cat "$keep/screen.txt"
  exit 1
}

# Polls the pane until `text` shows, for up to `limit` seconds.
wait_for() {
  local text=$1 limit=${2:-30}
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    if capture | grep -qF -- "$text"; then
      return 0
    fi
    sleep 0.1
  done
  fail "no \"$text\" on the screen within ${limit}s"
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

# korva beside a stand-in menu that reads one line (from the terminal, or
# line N of the file "choices" at its Nth start) and leaves the form the line
# asks for; it counts its starts so that a new start is visible.
mkdir -p "$work/bin" "$work/menu"
cp "$build_dir/korva" "$work/bin/korva"
cat >"$work/bin/korva-menu" <<'MENU'
#!/bin/sh
starts=$(( $(cat starts 2>/dev/null || echo 0) + 1 ))
echo "$starts" >starts
printf 'STAND-IN MENU START %s\n' "$starts"
if [ -f choices ]; then
  choice=$(sed -n "${starts}p" choices)
else
  IFS= read -r choice || exit 255
fi
printf 'GOT [%s]\n' "$choice"
case $choice in
  run\ *) printf '%-36s\r\nKORVA\r\n' "${choice#run }" >0Z.BAT ;;
  help) printf 'ECHO OFF\r\nCLS\r\nTYPE KORVA.HLP\r\nPAUSE\r\nKORVA\r\n' >0Z.BAT ;;
  exit) printf 'ECHO Thank you for using  QEV  Tamberlin Menu\r\nECHO ON\r\n' >0Z.BAT ;;
  *) echo 'Runtime error: INPUT/OUTPUT ERROR'; exit 255 ;;
esac
MENU
chmod +x "$work/bin/korva-menu"
printf 'HELP TEXT LINE\r\n\032not shown\r\n' >"$work/menu/KORVA.HLP"

# The pane's shell outlives korva to note its exit code; it catches Ctrl-C
# (a caught signal is reset for korva, an ignored one would not be).
start_korva() {
  tm kill-server >/dev/null 2>&1 || true
  rm -f "$work/status"
  LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s korva \
    "trap : INT QUIT; env LANG=C.UTF-8 LC_ALL=C.UTF-8 $work/bin/korva $1; echo \$? >$work/status; exec sleep 3600"
}

# Ctrl-C while a command runs stops the command; korva starts the menu again.
start_korva "$work/menu"
wait_for "STAND-IN MENU START 1"
tm send-keys -t korva "run sleep 600; echo not-stopped" Enter
wait_for "$work/menu>sleep 600; echo not-stopped"
tm send-keys -t korva C-c
wait_for "STAND-IN MENU START 2"
capture | grep -qxF "not-stopped" && fail "the command went on after Ctrl-C"

# A command's output and its directory; a failing command: the menu comes back.
tm send-keys -t korva "run pwd; exit 3" Enter
wait_for "STAND-IN MENU START 3"
capture | grep -qxF "$work/menu" || fail "the command did not run in $work/menu"

# Help: CLS, TYPE up to the 1Ah, PAUSE. F1 is several bytes; none may reach
# the menu's next read, and the terminal must be back in its normal mode for it.
tm send-keys -t korva "help" Enter
wait_for "Press any key to continue . . ."
capture | grep -qF "STAND-IN MENU START 3" && fail "CLS did not clear the screen"
capture | grep -qF "HELP TEXT LINE" || fail "TYPE did not show the help"
capture | grep -qF "not shown" && fail "TYPE went past the 1Ah"
tm send-keys -t korva F1
wait_for "STAND-IN MENU START 4"
tm send-keys -t korva "exit" Enter
wait_for "GOT [exit]"
wait_for "Thank you for using  QEV  Tamberlin Menu"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the exit form, not 0"

# A failed menu: korva ends with its code, and the 0Z.BAT left from before
# (a run form that would make a file) is not carried out.
printf 'touch ran-again                     \r\nKORVA\r\n' >"$work/menu/0Z.BAT"
start_korva "$work/menu"
wait_for "STAND-IN MENU START 5"
tm send-keys -t korva "break" Enter
wait_for "Runtime error: INPUT/OUTPUT ERROR"
wait_for_exit
[ "$status" = 255 ] || fail "korva ended with $status after a failed menu, not 255"
[ ! -e "$work/menu/ran-again" ] || fail "the old 0Z.BAT was carried out"

# Without a terminal: PAUSE goes on at once, CLS sends nothing.
mkdir "$work/batch"
cp "$work/menu/KORVA.HLP" "$work/batch/"
printf 'help\nexit\n' >"$work/batch/choices"
status=0
(cd "$work/batch" && timeout 60 "$work/bin/korva" </dev/null >output 2>&1) ||
  status=$?
[ "$status" = 0 ] || fail "korva without a terminal ended with $status: $(cat "$work/batch/output")"
grep -qF "Press any key to continue . . ." "$work/batch/output" ||
  fail "no PAUSE without a terminal"
grep -qF "Thank you for using  QEV  Tamberlin Menu" "$work/batch/output" ||
  fail "no exit form after PAUSE without a terminal"
! grep -q $'\e' "$work/batch/output" || fail "CLS wrote to a file that is no terminal"

echo "PASS: $name"
