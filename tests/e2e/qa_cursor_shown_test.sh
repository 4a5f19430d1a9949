#!/usr/bin/env bash
# The menu shows the terminal's cursor, at the prompt position, even when a
# program run before it (an entry's command, a full-screen program that was
# killed) left the cursor hidden.
# Usage: bash qa_cursor_shown_test.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
name=qa_cursor_shown_test
socket="korva-$$-cursor"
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
  echo "--- screen (kept in $keep/screen.txt):"
  cat "$keep/screen.txt" 2>/dev/null || true
  exit 1
}

# Polls for up to 30 seconds until the pane's cursor is visible at `where`
# (column,row), which it must be once `text` shows.
wait_for_cursor() {
  local text=$1 where=$2
  local deadline=$((SECONDS + 30)) state=""
  until capture | grep -qF -- "$text" && state=$(tm display -p -t korva \
    '#{cursor_flag} #{cursor_x},#{cursor_y}') && [ "$state" = "1 $where" ]; do
    ((SECONDS < deadline)) ||
      fail "cursor (shown, column,row) is \"$state\", not \"1 $where\""
    sleep 0.1
  done
}

"$build_dir/korva" --init "$menu" >/dev/null

LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s korva \
  "printf '\033[?25l'; env LANG=C.UTF-8 LC_ALL=C.UTF-8 $build_dir/korva $menu; exec sleep 3600"
wait_for_cursor "F7 - Exit" "20,22"
echo "PASS: $name"
