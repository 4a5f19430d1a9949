#!/usr/bin/env bash
# korva with the real menu in a real terminal (tmux, 80 x 25, UTF-8) on a
# menu made by --init: run an entry and come back to a fresh screen, a failing
# command, the help and back, the exit, and a broken entry file.
# Usage: bash korva_round_trips_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_round_trips_test "$@"
menu="$work/menu"

# The menu drops keys typed while it writes (as it always did), so each key
# is sent once the screen shows what the one before did.
press() {
  send_keys "$1"
  wait_for "$2"
}

# Polls until the whole screen is `expected` (the blank rows at its end, as
# command substitution drops them, do not count).
screen_is_expected() { [ "$(capture)" = "$expected" ]; }
wait_for_screen() {
  wait_until 30 screen_is_expected || fail_screen "$expected" "$1"
}

"$build_dir/korva" --init "$menu" >/dev/null
entry_file "$menu/H" "Write a file" "echo ran >> out.txt"
entry_file "$menu/I" "A command that fails" "no-such-command-here; exit 3"

# The screen at every start: the sample entries, the two above, the pointer
# on A, the prompt area blank.
expected=$(cat <<'SCREEN'
                                 QEV  DATA  SYSTEMS
                         TAMBERLIN - MENU      Version  2.0
-----------------------------------------------------------------------------
|    File Description                    |  Path                            |
-----------------------------------------------------------------------------
A ► List the files in this directory     | ls -la
B   Free space on the file systems       | df -h
C   Memory in use                        | free -h
D   Date and time                        | date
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

start_program "$build_dir/korva $menu"
wait_for_screen "the menu's first screen is not the expected one"

# F1 y on H (Up from A goes round to J): the command runs, the sample's
# settings pause after it, and after a key the menu comes back with a fresh
# screen.
press Up "J ►"
press Up "I ►"
press Up "H ►"
press F1 "Execute Write a file                         ?    Y or N"
send_keys y
wait_for "Press any key to return to the menu"
[ "$(cat "$menu/out.txt" 2>/dev/null)" = ran ] || fail "H's command did not run"
shows "Exit status" && fail "a status line after a command that ended with 0"
send_keys Space
wait_for_screen "no fresh menu after running H"

# A command that fails: its status, then the menu all the same.
press Up "J ►"
press Up "I ►"
press F1 "Execute A command that fails"
send_keys y
wait_for "Press any key to return to the menu"
shows "Exit status 3" || fail "no status line after a command that ended with 3"
send_keys Space
wait_for_screen "no fresh menu after a failing command"

# F5: the help, then after a key the menu again.
send_keys F5
wait_for "Press any key to continue . . ."
capture | grep -qF "KORVA MENU - HELP" || fail "the help text is not shown"
capture | grep -qF "QEV  DATA  SYSTEMS" && fail "the screen was not cleared for the help"
send_keys Space
wait_for_screen "no fresh menu after the help"

# F7: the farewell, and korva ends with 0.
send_keys F7
wait_for "Thank you for using  QEV  Tamberlin Menu"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"

# A broken entry file: the report stays on the screen, korva ends with 255,
# and the 0Z.BAT left from before is not carried out.
printf 'Only one line\r\n' >"$menu/C"
printf 'echo again >> out.txt               \r\nKORVA\r\n' >"$menu/0Z.BAT"
start_program "$build_dir/korva $menu"
wait_for "INPUT/OUTPUT ERROR"
wait_for_exit
[ "$status" = 255 ] || fail "korva ended with $status after a broken entry file, not 255"
# (tmux's own line about the ended pane may push the screen up a row.)
capture -S - | grep -qF "QEV  DATA  SYSTEMS" ||
  fail "the title lines are gone"
capture | grep -qF "TAMBERLIN - MENU      Version  2.0" ||
  fail "the title lines are gone"
[ "$(cat "$menu/out.txt")" = ran ] || fail "the old 0Z.BAT was carried out"

harness_end
