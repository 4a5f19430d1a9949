#!/usr/bin/env bash
# The keypad in a real terminal (tmux, 80 x 25): korva-menu puts the cursor
# keys in application mode and the keypad in the mode its terminal family
# wants (tmux: application, where the keypad's Enter is SS3 M and not a line
# feed, Ctrl+J's code); keypad digits and Enter then type an entry with F3
# as the main keys do, also where tmux's keypad stays in normal mode and its
# Enter is a line feed; Ctrl+J keeps its meaning where the two differ.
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

# TERM, whether tmux's variable is left to the menu, and the cursor-key and
# keypad modes the menu sets: the application keypad for tmux (also where
# TERM says xterm in it) and st; the normal keypad for xterm and those that
# say they are xterm, rxvt, the Linux console and alacritty.
while read -r term in_tmux expected; do
  run="env TERM=$term '$menu'"
  [ "$in_tmux" = yes ] || run="env -u TMUX TERM=$term '$menu'"
  fail_context="TERM=$term${in_tmux/no/ without TMUX}"
  fail_context=${fail_context/yes/}
  start_program "$run" "cd '$work/menu'"
  wait_for_cursor 22,20 "the menu waits"
  [ "$(modes)" = "$expected" ] ||
    note_failure "cursor-key and keypad modes are '$(modes)', not '$expected'"
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || fail "F7 ended the menu with $status"
  # Given back: both in normal mode.
  [ "$(modes)" = "0 0" ] || note_failure "the modes left behind are '$(modes)'"
done <<'TERMS'
xterm-256color yes 1 1
tmux-256color yes 1 1
xterm-256color no 1 0
st-256color no 1 1
alacritty no 1 0
rxvt-unicode-256color yes 1 0
linux yes 1 0
TERMS
fail_context=""

# F3 on entry A, typed on the keypad alone: with the application keypad
# (tmux's own TERM) and with the normal keypad (TERM=linux in tmux, which
# then sends the keypad's Enter as a line feed).
for term in screen linux; do
  fail_context="TERM=$term"
  "$build_dir/korva" --init "$work/menu-$term" >/dev/null
  start_program "env TERM=$term '$menu'" "cd '$work/menu-$term'"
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
  [ "$(head -c 76 "$work/menu-$term/A")" = "$expected_entry" ] ||
    fail "entry A is not '123' and '45/': $(head -c 76 "$work/menu-$term/A" | od -c | head -5)"
  send_keys F7
  wait_for_exit
done
fail_context=""

# Where the keypad's Enter is told from it, Ctrl+J keeps its meaning in the
# line editor: a move one row down, nothing stored, the line not ended.
start_program "'$menu'" "cd '$work/menu'"
wait_for_cursor 22,20 "the menu waits"
send_keys F3
wait_for "Change A?"
send_keys y
wait_for_cursor 5,4 "the description is asked for"
send_keys x C-j
wait_for_cursor 6,5 "Ctrl+J did not move one row down"
send_keys Enter
wait_for_cursor 5,43 "Enter did not end the description"
send_keys p Enter
wait_for "Are the file description and path correct?"
send_keys y
wait_for_cursor 22,20 "the menu waits after the change"
expected_entry=$(printf '%-36s\r\n%-36s\r\n' x p)
[ "$(head -c 76 "$work/menu/A")" = "$expected_entry" ] ||
  fail "Ctrl+J stored something: $(head -c 76 "$work/menu/A" | od -c | head -5)"
send_keys F7
wait_for_exit

harness_end
