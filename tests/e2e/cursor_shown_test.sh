#!/usr/bin/env bash
# The menu shows the terminal's cursor, at the prompt position, even when a
# program run before it (an entry's command, a full-screen program that was
# killed) left the cursor hidden.
# Usage: bash cursor_shown_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start cursor_shown_test "$@"
menu="$work/menu"

# Once `text` shows, the pane's cursor is visible at `where` (column,row);
# sets `state` to what it is.
cursor_shown_at() {
  local text=$1 where=$2
  shows "$text" &&
    state=$(tm display -p -t "$pane" '#{cursor_flag} #{cursor_x},#{cursor_y}') &&
    [ "$state" = "1 $where" ]
}

"$build_dir/korva" --init "$menu" >/dev/null

start_program "$build_dir/korva $menu" "printf '\033[?25l'"
state=""
wait_until 30 cursor_shown_at "F7 - Exit" "20,22" ||
  fail "cursor (shown, column,row) is \"$state\", not \"1 20,22\""
harness_end
