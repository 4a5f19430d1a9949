#!/usr/bin/env bash
# A neighbour with the race tool (tests/tools/race_exchange: inotify, then
# renameat2 RENAME_EXCHANGE) against the moment korva reads korva.conf. A
# team directory (root:team 2775) holds two menus of an ordinary user's: a
# strict one (locked = yes) and a loose one (locked = no). A member of the
# team has put the loose one under the strict one's name; the moment korva
# closes the loose one's korva.conf he exchanges the two names back. Were
# korva to read korva.conf by name and hold the directory afterwards, it
# would show the strict menu unlocked. Every try, the menu korva starts must
# be the one whose korva.conf it read: locked exactly where it is the strict
# one.
# Usage: bash settings_race_test.sh BUILD_DIR. RACE_TRIES sets the tries
# (20); RACE_REPORT_ONLY=1 notes each win and goes on instead of failing (to
# measure a build that the attack beats).
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root settings_race_test "the neighbour and the user are throwaway users"
harness_start settings_race_test "$@"
needs_tool settings_race_test useradd passwd
tries=${RACE_TRIES:-20}

user="korvat$$u"   # the user whose menus they are
other="korvat$$o"  # the neighbour, a member of the team
team="korvat$$g"
throwaway_group "$team"
throwaway_user "$user"
throwaway_user "$other" -G "$team"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
as_other() { setpriv --reuid="$other" --regid="$other" --init-groups "$@"; }

shared_programs race_exchange
race="$work/bin/race_exchange"

teamdir="$work/team"
mkdir -m 2775 "$teamdir"
chgrp "$team" "$teamdir"
menu="$teamdir/menu"      # the name the user starts korva on
strict="$teamdir/strict"  # where the neighbour keeps the strict one
# make_menu DIRECTORY LOCKED: the user's menu, its korva.conf saying LOCKED;
# the strict one bears a file STRICT.
make_menu() {
  mkdir -m 755 "$1"
  chown "$user:$user" "$1"
  as_user "$korva" --init "$1" >/dev/null
  as_user sh -c "printf 'locked = %s\n' '$2' >'$1/korva.conf'"
  if [ "$2" = yes ]; then
    as_user touch "$1/STRICT"
  fi
}
# The neighbour's doing before the user starts: the loose menu under the
# strict one's name.
make_menu "$menu" no
make_menu "$strict" yes

# put_back: the loose menu under the name korva is started on again.
put_back() {
  if [ -e "$menu/STRICT" ]; then
    as_other "$race" --now "$menu" "$strict" >/dev/null ||
      fail "cannot put the menus back"
  fi
}

stop_race() {
  kill "$race_pid" 2>/dev/null || true
  wait "$race_pid" 2>/dev/null || true
}

# note_win WHAT: the menu shown is not the one whose korva.conf was read; a
# failure, or with RACE_REPORT_ONLY=1 a line that says so.
note_win() {
  if [ "${RACE_REPORT_ONLY:-}" = 1 ]; then
    echo "WON: $1"
  else
    fail "$1"
  fi
}

wins=0
for ((try = 1; try <= tries; try++)); do
  fail_context="try $try of $tries"
  put_back
  rm -f "$work/race.out"
  as_other "$race" "$menu" close korva.conf "$menu" "$strict" >"$work/race.out" 2>&1 &
  race_pid=$!
  wait_until 10 grep -qs ready "$work/race.out" ||
    fail "the race tool is not ready: $(cat "$work/race.out")"
  start_program "setpriv --reuid=$user --regid=$user --clear-groups $korva $menu"
  wait_for_menu
  # korva read a korva.conf: the exchange has been made, before or after the
  # hold.
  wait_until 10 grep -qs exchanged "$work/race.out" ||
    fail "no exchange at korva.conf: $(cat "$work/race.out")"
  menu_pid=$(pgrep -u "$user" -x korva-menu) || fail "no korva-menu running"
  is_strict=no
  if [ -e "/proc/$menu_pid/cwd/STRICT" ]; then
    is_strict=yes
  fi
  is_locked=no
  if tr '\0' '\n' <"/proc/$menu_pid/environ" | grep -qx 'KORVA_LOCKED=1'; then
    is_locked=yes
  fi
  if [ "$is_strict" != "$is_locked" ]; then
    wins=$((wins + 1))
    note_win "try $try: the strict menu: $is_strict, locked: $is_locked"
  fi
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || fail "korva ended with $status, not 0"
  stop_race
  close_panes
done
echo "the neighbour won $wins of $tries tries"
harness_end
