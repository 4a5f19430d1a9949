#!/usr/bin/env bash
# korva-menu's exit codes as hand_off/hand_off_contract.h gives them, for the
# ends that come before the menu's screen: 1 where it refuses before it
# touches the terminal (a terminal type that cannot place the cursor, a
# hand-off descriptor that is not an open directory), 255 where it has no
# terminal to run on; each with its reason on standard error and nothing on
# standard output.
# Usage: bash menu_exit_codes_test.sh BUILD_DIR
set -uo pipefail
build_dir=$(cd "$1" && pwd)
menu=$build_dir/korva-menu
[ -x "$menu" ] || { echo "FAIL: no program $menu" >&2; exit 1; }
work=$(mktemp -d "$build_dir/menu_exit_codes_test.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
failures=0

# expect STATUS REASON ENV...: korva-menu with standard input from /dev/null
# in an empty directory, with ENV set.
expect() {
  local status=$1 reason=$2
  shift 2
  (cd "$work" && env "$@" "$menu" </dev/null >"$work/out" 2>"$work/err")
  local got=$?
  if [ "$got" != "$status" ]; then
    echo "FAIL: $* korva-menu </dev/null ended with $got, not $status" >&2
    failures=$((failures + 1))
  fi
  if ! grep -qF "korva-menu: " "$work/err" || ! grep -qF "$reason" "$work/err"; then
    echo "FAIL: $*: no reason '$reason' on standard error: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
  if [ -s "$work/out" ]; then
    echo "FAIL: $*: wrote to standard output" >&2
    failures=$((failures + 1))
  fi
}

expect 255 "standard input is not a terminal" TERM=xterm
expect 1 "cannot place the cursor" TERM=dumb
expect 1 "KORVA_HAND_OFF_FD holds no open directory" TERM=xterm KORVA_HAND_OFF_FD=x
# A descriptor that is open, but on a file.
expect 1 "KORVA_HAND_OFF_FD holds no open directory" TERM=xterm KORVA_HAND_OFF_FD=0
[ -z "$(ls -A "$work" | grep -vx 'out\|err')" ] ||
  { echo "FAIL: korva-menu left files: $(ls -A "$work")" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "korva-menu: 1 and 255 as the hand-off contract says"
