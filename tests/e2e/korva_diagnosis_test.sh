#!/usr/bin/env bash
# korva in a real terminal (tmux, 80 x 25, UTF-8) where it cannot start the
# menu or the menu stops: a broken entry file (the report as the menu leaves
# it, then korva's line naming the file), a directory without a menu, a
# terminal type that cannot place the cursor or not as ANSI does, files an
# ordinary user may not read, output that cannot be written or whose pipe
# has closed, and no terminal at all.
# Usage: bash korva_diagnosis_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_diagnosis_test "$@"
korva="$build_dir/korva"

# The messages are longer than a row: read the screen with wrapped rows joined.
shows_joined() { capture -J | grep -qF -- "$1"; }
wait_for_joined() {
  wait_until 30 shows_joined "$1" || fail "no \"$1\" on the screen within 30s"
}
menu="$work/menu"
"$korva" --init "$menu" >/dev/null

# Entry file J with LF-only line ends: the menu stops with its report, and
# korva adds one line below it.
printf 'Last entry\nls\n' >"$menu/J"
start_program "$korva $menu"
wait_for "Pgm was executing line ???? in routine MAIN"
wait_for_exit
[ "$status" = 255 ] || fail "korva ended with $status after a broken entry file, not 255"
report=$(capture -J -S - | grep -A6 -F "Runtime error: " || true)
expected="Runtime error: INPUT/OUTPUT ERROR

Pgm was executing line ???? in routine MAIN

korva: the menu stopped on $menu/J; korva --check $menu tells what to mend"
if [ "$(printf '%s\n' "$report" | sed 's/ *$//' | head -5)" != "$expected" ]; then
  fail "no report followed by the line that names J: $report"
fi
[ "$(printf 'Last entry\nls\n')" = "$(cat "$menu/J")" ] || fail "J was changed"

# What --check then says.
check=$("$korva" --check "$menu" || true)
[ "$check" = "$menu/J: line 1 ends with LF alone: the menu would stop; end its lines with CR LF, for instance with sed -i 's/\r*\$/\r/' $menu/J" ] ||
  fail "--check said: $check"

# A directory without entry files: no menu, no file made, exit 1.
mkdir "$work/empty"
start_program "$korva $work/empty"
wait_for_joined "holds no menu"
wait_for_exit
[ "$status" = 1 ] || fail "korva ended with $status on an empty directory, not 1"
shows_joined "make one with: korva --init $work/empty" || fail "no hint to make a menu"
[ -z "$(ls -A "$work/empty")" ] || fail "korva left files in an empty directory"

# A terminal type that cannot place the cursor: korva and korva-menu refuse
# before they touch the terminal, and the shell's screen stays as it was.
printf 'A good entry\r\nls\r\n' >"$menu/J"
start_program "TERM=dumb $korva $menu" "clear; echo BEFORE"
wait_for_joined "cannot place the cursor"
wait_for_exit
[ "$status" = 1 ] || fail "korva ended with $status under TERM=dumb, not 1"
shows "BEFORE" || fail "the screen was cleared under TERM=dumb"
shows "QEV  DATA  SYSTEMS" && fail "the menu was drawn under TERM=dumb"
start_program "TERM=dumb $build_dir/korva-menu" "cd $menu"
wait_for_joined "korva-menu: the terminal type 'dumb' (TERM) cannot place the cursor"
wait_for_exit
[ "$status" = 1 ] || fail "korva-menu ended with $status under TERM=dumb, not 1"

# A generic type (no cursor addressing; the database reports it as if it had
# no entry) and a VT52 (cursor addressing, but not ANSI's): refused with not
# one byte written to the terminal. Every byte the pane receives is kept;
# the message goes to a file, and END marks the end of the run.
bytes_end() { grep -q END "$work/bytes" 2>/dev/null; }
for term in unknown vt52; do
  infocmp "$term" >/dev/null 2>&1 || fail "no terminfo entry for $term (ncurses-term)"
  for program in "$korva $menu" "$build_dir/korva-menu"; do
    name=${program%% *}
    fail_context="TERM=$term ${name##*/}"
    close_panes
    rm -f "$work/go" "$work/status" "$work/bytes" "$work/err"
    open_pane -c "$menu" "until [ -e '$work/go' ]; do sleep 0.02; done; \
      env TERM=$term $program 2>'$work/err'; echo \$? >'$work/status'; \
      printf END; exec sleep 3600"
    tm pipe-pane -t "$pane" -o "cat >>'$work/bytes'"
    touch "$work/go"
    wait_for_exit
    wait_until 30 bytes_end || fail "the pane's output did not reach its end"
    [ "$status" = 1 ] || fail "ended with $status, not 1"
    [ "$(cat "$work/bytes")" = END ] ||
      fail "bytes written to the terminal: $(od -c "$work/bytes" | head -5)"
    grep -q "^korva[-a-z]*: the terminal type '$term' (TERM) " "$work/err" ||
      fail "no refusal naming $term: $(cat "$work/err")"
  done
done
fail_context=""

# An unknown type still gets the menu.
start_program "TERM=no-such-terminal $korva $menu"
wait_for "QEV  DATA  SYSTEMS"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status under an unknown TERM, not 0"

# As an ordinary user: an entry file the user may not read, and a menu
# directory the user may not read.
if as_root_only "--check and --list of unreadable files as the user nobody"; then
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  chmod 755 "$work"
  "$korva" --init "$work/shared" >/dev/null
  chmod 755 "$work/shared"
  chmod 600 "$work/shared/C"
  check=$(as_nobody "$korva" --check "$work/shared" 2>&1) && fail "--check passed an unreadable C"
  # The fault first; the warnings of a menu locked for nobody follow it.
  [ "${check%%$'\n'*}" = "$work/shared/C cannot be read by this user: the menu would stop; make it readable" ] ||
    fail "--check said of an unreadable C: $check"
  chmod 700 "$work/shared"
  check=$(as_nobody "$korva" --list "$work/shared" 2>&1) && fail "--list read an unreadable directory"
  [ "$check" = "korva: cannot read the directory $work/shared: Permission denied" ] ||
    fail "--list said of an unreadable directory: $check"
fi

# Output that cannot be written: exit 1 and a message, as the GNU tools do.
status=0
message=$("$korva" --help 2>&1 >/dev/full) || status=$?
[ "$status" = 1 ] || fail "korva --help >/dev/full ended with $status, not 1"
[ "$message" = "korva: write error on standard output: No space left on device" ] ||
  fail "korva --help >/dev/full said: $message"

# Into a pipe whose reader has gone, --list and --check end by SIGPIPE
# (status 141) without a word, as cat and ls do.
# (Where this script was started with SIGPIPE ignored, korva inherits that
# and reports the closed pipe as a write error instead, as cat does then.)
"$korva" --init "$work/piped" >/dev/null
ignored=$(awk '/^SigIgn:/ {print $2}' /proc/$$/status)
modes=(--list --check)
(((16#$ignored >> 12) & 1)) && modes=()
for mode in "${modes[@]}"; do
  into_closed_pipe "$korva" "$mode" "$work/piped" 2>"$work/pipe-errors"
  [ "$piped" = 141 ] ||
    fail "korva $mode into a closed pipe ended with $piped, not by SIGPIPE"
  [ ! -s "$work/pipe-errors" ] ||
    fail "korva $mode into a closed pipe said: $(cat "$work/pipe-errors")"
done

# No terminal on standard input: korva says so in its own words.
start_program "$korva $menu </dev/null"
wait_for_exit
[ "$status" = 1 ] || fail "korva ended with $status without a terminal, not 1"
shows_joined "korva: standard input is not a terminal" || fail "no message of korva's own"
shows "korva-menu" && fail "the message names korva-menu"

harness_end
