#!/usr/bin/env bash
# The wrapper's terminal side in a real terminal, with a stand-in for the
# menu program: Ctrl-C stops the command and not korva, PAUSE takes a whole
# function key in raw mode and gives the terminal back, a failed menu leaves
# the old 0Z.BAT alone; without a terminal korva starts no menu, and PAUSE
# and CLS of --run go on.
# Usage: bash ctrl_c_pause_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start ctrl_c_pause_test "$@"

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
# korva starts a menu only where an entry file is.
printf 'Stand-in entry\r\nls\r\n' >"$work/menu/A"

# Ctrl-C while a command runs stops the command; korva starts the menu again.
start_program "$work/bin/korva $work/menu"
wait_for "STAND-IN MENU START 1"
send_keys "run sleep 600; echo not-stopped" Enter
wait_for "$work/menu>sleep 600; echo not-stopped"
send_keys C-c
wait_for "STAND-IN MENU START 2"
capture | grep -qxF "not-stopped" && fail "the command went on after Ctrl-C"

# A command's output and its directory; a failing command: the menu comes back.
send_keys "run pwd; exit 3" Enter
wait_for "STAND-IN MENU START 3"
capture | grep -qxF "$work/menu" || fail "the command did not run in $work/menu"

# Help: CLS, TYPE up to the 1Ah, PAUSE. F1 is several bytes; none may reach
# the menu's next read, and the terminal must be back in its normal mode for it.
send_keys "help" Enter
wait_for "Press any key to continue . . ."
capture | grep -qF "STAND-IN MENU START 3" && fail "CLS did not clear the screen"
capture | grep -qF "HELP TEXT LINE" || fail "TYPE did not show the help"
capture | grep -qF "not shown" && fail "TYPE went past the 1Ah"
send_keys F1
wait_for "STAND-IN MENU START 4"
send_keys "exit" Enter
wait_for "GOT [exit]"
wait_for "Thank you for using  QEV  Tamberlin Menu"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the exit form, not 0"

# A failed menu: korva ends with its code, and the 0Z.BAT left from before
# (a run form that would make a file) is not carried out.
printf 'touch ran-again                     \r\nKORVA\r\n' >"$work/menu/0Z.BAT"
start_program "$work/bin/korva $work/menu"
wait_for "STAND-IN MENU START 5"
send_keys "break" Enter
wait_for "Runtime error: INPUT/OUTPUT ERROR"
wait_for_exit
[ "$status" = 255 ] || fail "korva ended with $status after a failed menu, not 255"
[ ! -e "$work/menu/ran-again" ] || fail "the old 0Z.BAT was carried out"

# Without a terminal korva starts no menu and says so in its own words; the
# interpreter's PAUSE then goes on at once and CLS sends nothing (--run).
mkdir "$work/batch"
printf 'Pause\r\nPAUSE\r\n' >"$work/batch/A"
printf 'Clear\r\nCLS\r\n' >"$work/batch/B"
status=0
(cd "$work/batch" && timeout 60 "$work/bin/korva" </dev/null >output 2>&1) ||
  status=$?
[ "$status" = 1 ] || fail "korva without a terminal ended with $status, not 1: $(cat "$work/batch/output")"
grep -qF "korva: standard input is not a terminal" "$work/batch/output" ||
  fail "korva without a terminal did not say so: $(cat "$work/batch/output")"
[ ! -e "$work/batch/starts" ] || fail "korva started the menu without a terminal"
status=0
(cd "$work/batch" && timeout 60 "$work/bin/korva" --run A </dev/null >output 2>&1) ||
  status=$?
[ "$status" = 0 ] || fail "--run of PAUSE without a terminal ended with $status: $(cat "$work/batch/output")"
grep -qF "Press any key to continue . . ." "$work/batch/output" ||
  fail "no PAUSE without a terminal"
(cd "$work/batch" && timeout 60 "$work/bin/korva" --run B </dev/null >output 2>&1) ||
  fail "--run of CLS without a terminal failed: $(cat "$work/batch/output")"
! grep -q $'\e' "$work/batch/output" || fail "CLS wrote to a file that is no terminal"

harness_end
