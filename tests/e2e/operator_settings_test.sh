#!/usr/bin/env bash
# A menu's korva.conf in a real terminal: pause = yes shows a failed
# command's status and waits for a key before the menu comes back;
# idle-logout = 2 ends the menu with the farewell line and 0 after two
# seconds without a key, and a key at 1.5 s starts the count again; the Run
# question and a pause that nobody answers end the menu the same way; --run
# ends with the command's own status; a fault in the file stops korva with
# its line. Usage: bash operator_settings_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start operator_settings_test "$@"

korva="$build_dir/korva"
menu="$work/menu"
"$korva" --init --blank "$menu" >/dev/null 2>&1 || "$korva" --init "$menu" >/dev/null
entry_file "$menu/A" "Fail" "false"
entry_file "$menu/B" "Exit with three" "exit 3"
printf '# the operators menu\npause = yes\nidle-logout = 2\n' >"$menu/korva.conf"

now() { date +%s.%N; }
# seconds_since START: the seconds from START to now, to a tenth.
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# at_least SECONDS VALUE: true when VALUE >= SECONDS.
at_least() { awk -v min="$1" -v v="$2" 'BEGIN { exit !(v >= min) }'; }

# --- The pause after a command ----------------------------------------------
fail_context="pause"
start_program "$korva $menu"
wait_for_menu
send_keys F1
wait_for "Execute Fail"
send_keys y
wait_for "Press any key to return to the menu"
shows "Exit status 1" || fail "no status line after a failed command"
# The menu comes back after a key, well within the idle time. (The old
# menu's frame stays above the command's output until then.)
sleep 1
shows "Press any key to return to the menu" ||
  fail "the menu came back without a key"
send_keys x
back_at_menu() { ! shows "Press any key" && menu_shown; }
wait_until 30 back_at_menu || fail "the menu did not come back after the key"

# --- Idle logout, the count started again by a key ---------------------------
fail_context="idle logout after a key"
start=$(now)
sleep 1.5
send_keys x
sleep 1
shows "Thank you for using" && fail "the menu left before two seconds had passed since the key"
shows "F7 - Exit" || fail "the menu is gone after 2.5 s, 1 s after a key"
wait_for "Thank you for using  QEV  Tamberlin Menu" 10
took=$(seconds_since "$start")
at_least 3.3 "$took" || fail "the menu left ${took}s after it came, 1.5 s after a key"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the idle time, not 0"

# --- Walking away at the pause: korva leaves after the idle time, as the
# menu would, without showing the menu for another idle time.
fail_context="idle at the pause"
start_program "$korva $menu"
wait_for_menu
send_keys F1
wait_for "Execute Fail"
send_keys y
wait_for "Press any key to return to the menu"
start=$(now)
wait_for "Thank you for using  QEV  Tamberlin Menu" 10
took=$(seconds_since "$start")
at_least 1.8 "$took" || fail "korva left after ${took}s at the pause, before the idle time"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the idle time, not 0"

# --- Walking away at the Run question: the answer is no, and the menu leaves
# as F7 does.
fail_context="idle at the Run question"
start_program "$korva $menu"
wait_for_menu
send_keys F1
wait_for "Execute Fail"
start=$(now)
wait_for "Thank you for using  QEV  Tamberlin Menu" 10
took=$(seconds_since "$start")
at_least 1.8 "$took" || fail "the menu left after ${took}s at the question, before the idle time"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the idle time, not 0"
shows "Exit status 1" && fail "the command ran although nobody answered"

# --- Idle logout without any key ---------------------------------------------
fail_context="idle logout"
start_program "$korva $menu"
wait_for_menu
start=$(now)
wait_for "Thank you for using  QEV  Tamberlin Menu" 10
took=$(seconds_since "$start")
at_least 1.8 "$took" || fail "the menu left after ${took}s, before the idle time"
at_least "$took" 4 || fail "the menu left only after ${took}s"
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the idle time, not 0"
close_panes

# --- --run, and a fault in the file -------------------------------------------
fail_context="--run"
set +e
"$korva" --run B "$menu" </dev/null >/dev/null 2>&1
status=$?
set -e
[ "$status" = 3 ] || fail "--run of 'exit 3' ended with $status"
printf 'pause = yes\nidle-logout = soon\n' >"$menu/korva.conf"
set +e
message=$("$korva" "$menu" 2>&1 </dev/null)
status=$?
set -e
[ "$status" = 1 ] || fail "a bad korva.conf gave $status, not 1"
[[ $message == *"$menu/korva.conf:2: idle-logout is a number of seconds"* ]] ||
  fail "the message does not name the file and line: $message"

harness_end
