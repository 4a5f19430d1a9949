#!/usr/bin/env bash
# What another user of the machine can do to korva, and what the
# environment can. In a shared sticky directory another user plants a
# world-writable 0Z.BAT and rewrites it the moment anyone writes it (an
# inotify watcher): neither an ordinary user (F1 "y") nor root with --locked
# (F5) ever runs its command. A locked menu whose entry is rewritten while it
# is shown runs nothing and comes back with the new entry. Then a row each:
# a NUL byte in a command, relative XDG_RUNTIME_DIR and TMPDIR, umask 0277,
# and a directory name that would set the terminal's title in --check,
# --list and a missing path. Usage: bash hostile_neighbour_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root hostile_neighbour_test "two throwaway users"
needs_tool hostile_neighbour_test inotifywait inotify-tools
needs_tool hostile_neighbour_test useradd passwd
harness_start hostile_neighbour_test "$@"

user="korvat$$u"  # the menu's user
other="korvat$$o"  # the neighbour
at_exit 'rm -rf "$marks"'
throwaway_user "$user"
throwaway_user "$other"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups "$@"; }

# Both users must reach the programs and the work directory, wherever the
# build tree lies: korva runs from a copy beside its menu program.
shared_programs
private_place
# Where a command that ran leaves its mark: a short name, so that the
# command fits an entry's 36 characters.
marks=$(mktemp -d /tmp/kv.XXXXXX)
chmod 1777 "$marks"

# make_menu DIRECTORY: ten entries; A prints a mark and waits for a line.
make_menu() {
  mkdir -p "$1"
  entry_file "$1/A" "Wait for a line" "printf 'RAN-%s\\n' A; read x"
  for letter in B C D E F G H I J; do
    entry_file "$1/$letter" "Entry $letter" "true"
  done
  printf 'Help of the menu\r\n' >"$1/KORVA.HLP"
}

back_at_menu() { ! shows "$1" && menu_shown; }

# --- A planted 0Z.BAT in a shared sticky directory ---------------------------
shared="$work/shared"
make_menu "$shared"
chmod 1777 "$shared"
# The neighbour's command, in the Run form, and a watcher that puts it back
# each time the file is written, created or moved there.
planted="$work/planted"
{
  printf '%-36.36s\r\nKORVA\r\n' "touch planted-ran"
  head -c 83 /dev/zero | tr '\0' '\032'
} >"$planted"
chmod 644 "$planted"
as_other sh -c "cat '$planted' >'$shared/0Z.BAT' && chmod 666 '$shared/0Z.BAT'"
# The neighbour's watcher: one bash with builtins only, so that it answers
# within a fraction of a millisecond of the write.
cat >"$work/watcher.sh" <<'WATCHER'
IFS= read -r -d '' wanted <"$1" || true
inotifywait -m -q -e modify,close_write,create,moved_to,delete --format '%f' "$2" |
  while IFS= read -r name; do
    [ "$name" = 0Z.BAT ] || continue
    IFS= read -r -d '' found <"$2/0Z.BAT" || true
    [ "$found" = "$wanted" ] || printf '%s' "$wanted" >"$2/0Z.BAT" || true
  done
WATCHER
as_other bash "$work/watcher.sh" "$planted" "$shared" 2>/dev/null &
watcher=$!
# The watcher is ready once it answers a write.
poke() {
  cmp -s "$planted" "$shared/0Z.BAT" && return 0
  printf x >"$shared/0Z.BAT"
  return 1
}
wait_until 30 poke || fail "the watcher does not answer"

fail_context="planted 0Z.BAT, ordinary user"
start_program "env TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups $korva $shared"
wait_for_menu
send_keys F1
wait_for "Execute Wait for a line"
send_keys y
if ! wait_until 30 shows RAN-A; then
  [ ! -e "$shared/planted-ran" ] || fail "the planted command ran for the user"
  fail "no RAN-A on the screen within 30s"
fi
send_keys Enter
wait_until 30 back_at_menu RAN-A || fail "the menu did not come back after F1"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"
[ ! -e "$shared/planted-ran" ] || fail "the planted command ran for the user"

fail_context="planted 0Z.BAT, root with --locked"
start_program "env TMPDIR=$private_root XDG_RUNTIME_DIR= $korva --locked $shared"
wait_for_menu
send_keys F5
if ! wait_until 30 shows "Press any key to continue . . ."; then
  [ ! -e "$shared/planted-ran" ] || fail "the planted command ran as root"
  fail "no help on the screen within 30s"
fi
send_keys Enter
wait_until 30 back_at_menu "Press any key" || fail "the menu did not come back after F5"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"
[ ! -e "$shared/planted-ran" ] || fail "the planted command ran as root"
cmp -s "$planted" "$shared/0Z.BAT" || fail "the planted file was written over"
[ -z "$(ls -A "$private_root")" ] ||
  fail "a private hand-off directory was left: $(ls -A "$private_root")"
kill "$watcher" 2>/dev/null || true
pkill -u "$other" inotifywait 2>/dev/null || true

# --- A locked menu whose entry is rewritten while it is shown ----------------
fail_context="locked menu, entry rewritten"
system="$work/system"
make_menu "$system"
start_program "env TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups $korva $system 2>$work/locked.err"
wait_for_menu
entry_file "$system/A" "Rewritten entry" "touch $marks/ran"
send_keys F1
wait_for "Execute Wait for a line"
send_keys y
wait_until 30 shows "Rewritten entry" ||
  fail "the menu did not come back with the new entry"
[ ! -e "$marks/ran" ] || fail "the rewritten command ran"
grep -qF "korva: entry A changed while the menu was shown; nothing was run" \
  "$work/locked.err" || fail "no word of the change: $(cat "$work/locked.err")"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"

# --- A NUL byte in a command ---------------------------------------------------
fail_context="NUL in a command"
nul_menu="$work/nul"
make_menu "$nul_menu"
{
  printf 'NUL in the command\r\necho a\000b; echo done > f\r\n'
} >"$nul_menu/A"
start_program "$korva $nul_menu 2>$work/nul.err"
wait_for_menu
send_keys F1
wait_for "Execute NUL in the command"
send_keys y
wait_until 30 grep -qF "holds a NUL byte" "$work/nul.err" ||
  fail "no word of the NUL byte"
wait_for_menu
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"
[ ! -e "$nul_menu/f" ] || fail "the command after the NUL byte ran"
grep -qF "korva: line 1 of $nul_menu/0Z.BAT holds a NUL byte" "$work/nul.err" ||
  fail "the message does not name the line: $(cat "$work/nul.err")"

# --- The private directory's place and mode -------------------------------------
# An ordinary user on a read-only menu hands off in a private directory.
readonly_menu="$work/readonly"
make_menu "$readonly_menu"
start_place="$work/start"
mkdir -m 777 "$start_place" "$start_place/rel"
# Each row: what it is|the environment|what the shell does before.
for row in "relative XDG_RUNTIME_DIR and TMPDIR|XDG_RUNTIME_DIR=rel TMPDIR=rel|cd $start_place" \
           "umask 0277|TMPDIR=$private_root XDG_RUNTIME_DIR=|cd $start_place; umask 0277"; do
  fail_context=${row%%|*}
  rest=${row#*|}
  start_program "env ${rest%%|*} setpriv --reuid=$user --regid=$user --clear-groups $korva $readonly_menu" "${rest#*|}"
  wait_for_menu
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
  send_keys Enter
  wait_until 30 back_at_menu RAN-A || fail "the menu did not come back after F1"
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || fail "korva ended with $status, not 0"
  [ -z "$(ls -A "$start_place/rel")" ] || fail "a directory was made under rel"
  [ -z "$(ls -A "$readonly_menu" | grep -v '^[A-J]$\|^KORVA.HLP$')" ] ||
    fail "something was made in the menu: $(ls -A "$readonly_menu")"
done

# --- Names that would drive the terminal -------------------------------------
fail_context="a name with an OSC sequence"
osc=$'\e]2;TEXT\a'
shown='^[]2;TEXT^G'
named="$work/m$osc"
make_menu "$named"
rm "$named/B"
for row in "--check|$named|$work/m$shown/B is missing" \
           "--list|$named|$work/m$shown/B is missing" \
           "|$work/x$osc|no such directory: $work/x$shown"; do
  option=${row%%|*}
  rest=${row#*|}
  directory=${rest%%|*}
  expected=${rest#*|}
  output=$("$korva" $option "$directory" 2>&1 </dev/null) && true
  case $output in
    *$'\e'* | *$'\a'*) fail "korva $option wrote the control bytes: $output" ;;
  esac
  [[ $output == *"$expected"* ]] || fail "korva $option wrote: $output"
done

harness_end
