#!/usr/bin/env bash
# Characters typed in a UTF-8 terminal (tmux, 80 x 25) go into an entry as
# themselves: in F3, é is stored as its code page 437 byte 82h and ê as 88h
# (which, less its bit 7, would be Backspace), each shown as its glyph; the
# euro sign, which code page 437 lacks, is not stored.
# Usage: bash typed_characters_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start typed_characters_test "$@"
menu="$work/menu"

"$build_dir/korva" --init --blank "$menu" >/dev/null

cursor_at() { [ "$(tm display -p -t "$pane" '#{cursor_y},#{cursor_x}')" = "$1" ]; }
wait_for_cursor() {
  wait_until 60 cursor_at "$1" || fail "the cursor is not at $1 ($2)"
}

start_program "'$build_dir/korva-menu'" "cd '$menu'"
wait_for_cursor 22,20 "the menu waits"
send_keys F3
wait_for "Change A?"
send_keys y
wait_for_cursor 5,4 "the description is asked for"
send_keys -l 'Crêpe é€'
wait_for "A ► Crêpe é"
send_keys Enter
wait_for_cursor 5,43 "the command is asked for"
send_keys -l 'echo Café'
send_keys Enter
wait_for "Are the file description and path correct?"
send_keys y
wait_for_cursor 22,20 "the menu waits after the change"

{
  printf 'Cr\210pe \202%29s\r\n' ""
  printf 'echo Caf\202%27s\r\n' ""
  head -c 52 /dev/zero | tr '\0' '\032'
} >"$work/A.expected"
cmp -s "$work/A.expected" "$menu/A" ||
  fail "entry A is not as typed: $(od -An -tx1 "$menu/A" | head -3)"
shows "A ► Crêpe é                              | echo Café" ||
  fail "the row does not show the typed text"
send_keys F7
wait_for_exit
harness_end
