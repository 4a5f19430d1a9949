#!/usr/bin/env bash
# The keypad in a real terminal (tmux, 80 x 25): korva-menu puts the cursor
# keys and the keypad in application mode, where tmux sends the keypad's
# Enter as SS3 M (in normal mode it would be a line feed, Ctrl+J's code), and
# keypad digits and Enter then type an entry with F3 as the main keys do.
# Under an rxvt TERM and on the Linux console the keypad stays in normal
# mode: their application keypad sends its arrows as the digits' sequences.
# Usage: bash keypad_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start keypad_test "$@"
menu="$build_dir/korva-menu"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

"$build_dir/korva" --init "$work/menu" >/dev/null
[ -x "$menu" ] || fail "no program at $menu"

cursor_at() { [ "$(tm display -p -t "$pane" '#{cursor_y},#{cursor_x}')" = "$1" ]; }
wait_for_cursor() {
  wait_until 60 cursor_at "$1" || fail "the cursor is not at $1 ($2)"
}
# The pane's modes as tmux keeps them: cursor keys, then keypad.
modes() { tm display -p -t "$pane" '#{keypad_cursor_flag} #{keypad_flag}'; }

for term in xterm-256color rxvt-unicode-256color linux; do
  start_program "env TERM=$term '$menu'" "cd '$work/menu'"
  wait_for_cursor 22,20 "$term: the menu waits"
  expected="1 1"
  [[ $term == rxvt* || $term == linux ]] && expected="1 0"
  [ "$(modes)" = "$expected" ] ||
    note_failure "$term: cursor-key and keypad modes are '$(modes)', not '$expected'"
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || fail "$term: F7 ended the menu with $status"
  # Given back: both in normal mode.
  [ "$(modes)" = "0 0" ] || note_failure "$term: the modes left behind are '$(modes)'"
done

# F3 on entry A, typed on the keypad alone.
start_program "'$menu'" "cd '$work/menu'"
wait_for_cursor 22,20 "the menu waits"
send_keys F3
wait_for "Change A?"
send_keys y
wait_for_cursor 5,4 "the description is asked for"
send_keys KP1 KP2 KP3 KPEnter
wait_for_cursor 5,43 "the keypad's Enter ended the description"
send_keys KP4 KP5 KP/ KPEnter
wait_for "Are the file description and path correct?"
send_keys y
wait_for_cursor 22,20 "the menu waits after the change"
expected_entry=$(printf '%-36s\r\n%-36s\r\n' 123 45/)
[ "$(head -c 76 "$work/menu/A")" = "$expected_entry" ] ||
  fail "entry A is not '123' and '45/': $(head -c 76 "$work/menu/A" | od -c | head -5)"
send_keys F7
wait_for_exit

harness_end
