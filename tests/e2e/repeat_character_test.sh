#!/usr/bin/env bash
# REP where the terminal type has it: under TERM=xterm-256color, whose entry
# repeats a character with ANSI's REP, the menu sends its frame lines as a
# dash and REP; under TERM=screen-256color, whose entry has no rep, as the
# dashes themselves. tmux understands REP, and its pane shows the same
# screen, cell for cell, either way. Every byte the pane receives is kept.
# Usage: bash repeat_character_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start repeat_character_test "$@"
menu="$work/menu"
"$build_dir/korva" --init "$menu" >/dev/null

# The menu's frame line: a dash and REP for the other 76, or 77 dashes.
rep_line=$'-\033[76b'
dashes=$(printf '%077d' 0 | tr 0 -)

# show_menu_under TERM: the menu alone in a fresh pane under TERM, every
# byte it writes in $work/bytes.TERM and its first screen in
# $work/screen.TERM; F7 then ends it.
show_menu_under() {
  local term=$1
  infocmp "$term" >/dev/null 2>&1 || fail "no terminfo entry for $term (ncurses-term)"
  fail_context="TERM=$term"
  close_panes
  rm -f "$work/go" "$work/status" "$work/bytes.$term"
  open_pane -c "$menu" "until [ -e '$work/go' ]; do sleep 0.02; done; \
    env TERM=$term LANG=C.UTF-8 LC_ALL=C.UTF-8 '$build_dir/korva-menu'; \
    echo \$? >'$work/status'; exec sleep 3600"
  tm pipe-pane -t "$pane" -o "cat >>'$work/bytes.$term'"
  touch "$work/go"
  wait_for_menu
  capture >"$work/screen.$term"
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || fail "korva-menu ended with $status, not 0"
  fail_context=""
}

show_menu_under xterm-256color
show_menu_under screen-256color

grep -qF -- "$rep_line" "$work/bytes.xterm-256color" ||
  fail "no frame line sent as a dash and REP under xterm-256color"
grep -qF -- "$dashes" "$work/bytes.xterm-256color" &&
  fail "a frame line sent as 77 dashes under xterm-256color"
grep -qF -- "$rep_line" "$work/bytes.screen-256color" &&
  fail "REP sent under screen-256color, whose entry has none"
grep -qF -- "$dashes" "$work/bytes.screen-256color" ||
  fail "no frame line of 77 dashes under screen-256color"
if ! cmp -s "$work/screen.xterm-256color" "$work/screen.screen-256color"; then
  note_failure "the screens differ with REP and without"
  diff "$work/screen.screen-256color" "$work/screen.xterm-256color"
fi
grep -qF -- "$dashes" "$work/screen.xterm-256color" ||
  note_failure "the pane shows no frame line of 77 dashes"
harness_end
