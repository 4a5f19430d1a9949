#!/usr/bin/env bash
# korva-menu in a terminal made smaller than 80 x 25 (tmux at 60 x 20): the
# notice says the terminal is too small, that keys are ignored and that F7
# leaves; F1 then "y", Down and "a" typed there run nothing and end nothing;
# at 80 x 25 again the menu is back as it was and acts on keys again. At a
# question the notice offers no F7, and F7 is ignored there. Then korva
# started at 80 x 24, as most terminals open: the notice, F1 "y" runs
# nothing, F7 leaves with the farewell and 0, as does "A".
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
wait_for "Keys are ignored until it is 80 x 25 or larger; F7 lea"

# The bytes the menu has read from the terminal (it reads no file while it
# waits): the keys below are 3 + 1 + 3 + 1 bytes in tmux.
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null; }
# (An ended menu reads no more: the checks below then say what went wrong.)
has_read() { [ ! -e "/proc/$pid" ] || (($(bytes_read) >= $1)); }
before=$(bytes_read)
send_keys F1
send_keys y
send_keys Down
send_keys a
wait_until 30 has_read $((before + 8)) ||
  fail "the menu read $(($(bytes_read) - before)) of the 8 key bytes in 30s"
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

# At the Run question the terminal shrinks: the notice does not offer F7,
# and F7 there is ignored as every key is; back at 80 x 25, "n" answers.
rm -f "$work/status"
start_program "'$menu'" "cd '$work/menu'"
menu_waits "started again"
send_keys F1
wait_for "Execute "
tm resize-window -t "$pane" -x 80 -y 24
wait_for "Keys are ignored until it is 80 x 25 or larger."
shows "F7 leaves" && fail "the notice offers F7 at the Run question"
send_keys F7
tm resize-window -t "$pane" -x 80 -y 25
wait_for "Execute "
[ ! -s "$work/status" ] || fail "F7 at the Run question ended the menu"
send_keys n
menu_waits "after n"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "F7 ended the menu with $status"

# korva at 80 x 24, with an entry A that leaves a mark when it runs.
printf '%-36s\r\n%-36s\r\n' "Leave a mark" "touch ran" >"$work/menu/A"
for key in F7 A; do
  fail_context="80 x 24, $key"
  rm -f "$work/menu/ran" "$work/menu/0Z.BAT" "$work/status"
  close_panes
  open_pane -y 24 "trap : INT QUIT; env LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    '$build_dir/korva' '$work/menu'; echo \$? >'$work/status'; exec sleep 3600"
  wait_for "Korva needs 80 x 25; this terminal is 80 x 24."
  wait_for "Keys are ignored until it is 80 x 25 or larger; F7 leaves."
  # This pane's menu: the pane's shell runs korva, which runs korva-menu.
  pid=$(pgrep -P "$(pgrep -P "$(tm display -p -t "$pane" '#{pane_pid}')" \
    -x korva)" -x korva-menu || true)
  [ -n "$pid" ] || fail "no korva-menu running"
  before=$(bytes_read)
  send_keys F1
  send_keys y
  wait_until 30 has_read $((before + 4)) ||
    fail "the menu read $(($(bytes_read) - before)) of the 4 key bytes in 30s"
  shows "Korva needs 80 x 25" || fail "the notice went away after F1 y"
  kill -0 "$pid" 2>/dev/null || fail "F1 y at 80 x 24 ended the menu"
  send_keys "$key"
  wait_for "Thank you for using  QEV  Tamberlin Menu"
  wait_for_exit
  [ "$status" = 0 ] || fail "korva ended with $status after $key at 80 x 24, not 0"
  [ ! -e "$work/menu/ran" ] || fail "entry A ran"
done
fail_context=""

harness_end
