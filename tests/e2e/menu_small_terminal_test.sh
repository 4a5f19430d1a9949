#!/usr/bin/env bash
# korva-menu in a terminal made smaller than 80 x 25 (tmux at 60 x 20): the
# notice says the terminal is too small and that keys are ignored; F1 then
# "y", F7, "A" and Down typed there run nothing and end nothing; at 80 x 25
# again the menu is back as it was and acts on keys again.
# Usage: bash menu_small_terminal_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start menu_small_terminal_test "$@"
menu="$build_dir/korva-menu"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

"$build_dir/korva" --init "$work/menu" >/dev/null
[ -x "$menu" ] || fail "no program at $menu"
# The pane stays after the menu has ended, so that a failure shows why.
open_pane -c "$work/menu" "sh -c 'echo \$\$ >\"$work/pid\"; exec \"$menu\"'; \
  echo \"exit=\$?\"; exec sleep 3600"

row_matches() { capture | sed -n "$(($1 + 1))p" | grep -Eq -- "$2"; }
cursor_at() { [ "$(tm display -p -t "$pane" '#{cursor_y},#{cursor_x}')" = "$1" ]; }
menu_waits() {
  wait_until 60 row_matches 5 '^A ► ' || fail "no pointer on A ($1)"
  wait_until 60 cursor_at 22,20 || fail "the menu does not wait for a key ($1)"
}
menu_waits "at the start"
capture >"$work/before.txt"
pid=$(cat "$work/pid")

tm resize-window -t "$pane" -x 60 -y 20
wait_for "Korva needs 80 x 25; this terminal is 60 x 20."
wait_for "Keys are ignored until it is 80 x 25 or larger."

# The bytes the menu has read from the terminal (it reads no file while it
# waits): the keys below are 3 + 1 + 5 + 1 + 3 bytes in tmux.
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null; }
# (An ended menu reads no more: the checks below then say what went wrong.)
has_read() { [ ! -e "/proc/$pid" ] || (($(bytes_read) >= $1)); }
before=$(bytes_read)
send_keys F1
send_keys y
send_keys F7
send_keys A
send_keys Down
wait_until 30 has_read $((before + 13)) ||
  fail "the menu read $(($(bytes_read) - before)) of the 13 key bytes in 30s"
shows "Korva needs 80 x 25" || fail "the notice went away at 60 x 20"
kill -0 "$pid" 2>/dev/null || fail "the menu ended on keys typed at 60 x 20"
[ ! -e "$work/menu/0Z.BAT" ] || fail "keys typed at 60 x 20 made 0Z.BAT"

tm resize-window -t "$pane" -x 80 -y 25
menu_waits "back at 80 x 25"
capture >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/screen.diff" ||
  fail "the menu is not as it was: $(cat "$work/screen.diff")"
kill -0 "$pid" 2>/dev/null || fail "the menu ended after the resize"

send_keys Down
wait_until 60 row_matches 6 '^B ► ' || fail "Down at 80 x 25 again did not move the pointer"
send_keys F7
wait_until 30 shows "exit=0" || fail "F7 at 80 x 25 again did not end the menu"

harness_end
