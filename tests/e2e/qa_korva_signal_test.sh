#!/usr/bin/env bash
# korva sent SIGTERM, SIGHUP or SIGINT from another process, while the menu
# waits for a key and while PAUSE waits: the menu is told and ends (no menu
# left running on the terminal), the terminal's modes are as before korva
# started, and korva ends by the signal.
# Usage: bash qa_korva_signal_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
name=qa_korva_signal_test
socket="korva-$$-signal"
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
  echo "FAIL ($case_name): $*"
  echo "--- screen (kept in $keep/screen.txt):"
  cat "$keep/screen.txt" 2>/dev/null || true
  exit 1
}

# Polls until `test_command` succeeds, for up to 30 seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + 30))
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what did not happen within 30s"
    sleep 0.1
  done
}

shows() { capture | grep -qF -- "$1"; }
has_ended() { [ -s "$work/status" ]; }
# Gone, or a zombie that this machine's init has not reaped yet.
is_gone() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}

# The pane's shell notes the terminal's modes before and after korva, and
# korva's status as the shell sees it (128 + the signal's number).
start_korva() {
  tm kill-server >/dev/null 2>&1 || true
  rm -f "$work/status" "$work/before" "$work/after"
  LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s korva \
    "stty -a >$work/before; env LANG=C.UTF-8 LC_ALL=C.UTF-8 $build_dir/korva $menu; echo \$? >$work/status; stty -a >$work/after; exec sleep 3600"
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
  start_korva
  wait_until "the menu's screen" shows "F7 - Exit"
  if [ -n "$key" ]; then
    tm send-keys -t korva "$key"
  fi
  wait_until "\"$shown\" on the screen" shows "$shown"
  pane_shell=$(tm display -p -t korva '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
  menu_pid=$(pgrep -P "$korva_pid" -x korva-menu || true)
  kill -"$signal" "$korva_pid"
  wait_until "the end of korva" has_ended
  status=$(cat "$work/status")
  [ "$status" = "$expected_status" ] ||
    fail "korva ended with $status, not $expected_status"
  wait_until "the shell's second look at the modes" test -s "$work/after"
  diff "$work/before" "$work/after" ||
    fail "the terminal's modes differ after korva (above: before < > after)"
  if [ -n "$menu_pid" ]; then
    wait_until "the end of the menu" is_gone "$menu_pid"
  fi
  if [ -n "$report" ]; then
    shows "$report" || fail "no \"$report\" on the screen"
  fi
done
echo "PASS: $name"
