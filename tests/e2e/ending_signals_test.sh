#!/usr/bin/env bash
# korva sent SIGTERM, SIGHUP or SIGINT from another process, while the menu
# waits for a key and while PAUSE waits: the menu is told and ends (no menu
# left running on the terminal), the terminal's modes are as before korva
# started, and korva ends by the signal.
# Usage: bash ending_signals_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start ending_signals_test "$@"
menu="$work/menu"

# Gone, or a zombie that this machine's init has not reaped yet.
is_gone() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}

# The pane's shell notes the terminal's modes before and after korva, and
# korva's status as the shell sees it (128 + the signal's number).
start_korva() {
  rm -f "$work/before" "$work/after"
  start_program "$build_dir/korva $menu" "stty -a >$work/before" "stty -a >$work/after"
}

"$build_dir/korva" --init "$menu" >/dev/null

# name | key before the signal | what then shows | signal | status | report
cases=(
  "menu-term||F7 - Exit|TERM|143|Runtime error: CONSOLE ABORT"
  "menu-hup||F7 - Exit|HUP|129|Runtime error: CONSOLE ABORT"
  "pause-term|F5|Press any key to continue|TERM|143|"
  "pause-int|F5|Press any key to continue|INT|130|"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case_name key shown signal expected_status report <<<"$row"
  fail_context=$case_name
  start_korva
  wait_for "F7 - Exit"
  if [ -n "$key" ]; then
    send_keys "$key"
  fi
  wait_for "$shown"
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
  menu_pid=$(pgrep -P "$korva_pid" -x korva-menu || true)
  kill -"$signal" "$korva_pid"
  wait_for_exit
  [ "$status" = "$expected_status" ] ||
    fail "korva ended with $status, not $expected_status"
  wait_until 30 test -s "$work/after" ||
    fail "the shell's second look at the modes did not happen within 30s"
  diff "$work/before" "$work/after" ||
    fail "the terminal's modes differ after korva (above: before < > after)"
  if [ -n "$menu_pid" ]; then
    wait_until 30 is_gone "$menu_pid" ||
      fail "the end of the menu did not happen within 30s"
  fi
  if [ -n "$report" ]; then
    shows "$report" || fail "no \"$report\" on the screen"
  fi
done
harness_end
