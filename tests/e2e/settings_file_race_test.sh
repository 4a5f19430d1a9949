#!/usr/bin/env bash
# A neighbour with a race tool (tests/tools/race_exchange) against the
# moment korva reads korva.conf: a team directory (root:team 2775) holds two
# menus of root's, one locked by its korva.conf and one not. A member of the
# team puts the loose one under the locked one's name, and the moment korva
# has read its korva.conf puts the locked one back, so that korva would
# hold the locked menu with the loose one's settings. korva, run by root,
# reads korva.conf only in the directory it holds, and so shows the menu
# with its own settings (a refusal, "changed while korva started", would
# do too): never the locked menu unlocked.
# Usage: bash settings_file_race_test.sh BUILD_DIR. RACE_TRIES sets the
# tries (5).
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root settings_file_race_test "the neighbour is a throwaway user"
harness_start settings_file_race_test "$@"
needs_tool settings_file_race_test useradd passwd
tries=${RACE_TRIES:-5}

other="korvat$$o"  # the neighbour, a member of the team
team="korvat$$g"
throwaway_group "$team"
throwaway_user "$other" -G "$team"
as_other() { setpriv --reuid="$other" --regid="$other" --init-groups "$@"; }

shared_programs race_exchange
race="$work/bin/race_exchange"

# make_menu DIRECTORY WORD SETTINGS: ten entries named with WORD, and
# SETTINGS as its korva.conf.
make_menu() {
  mkdir -m 755 "$1"
  for letter in A B C D E F G H I J; do
    entry_file "$1/$letter" "$2 entry $letter" "true"
  done
  printf '%s\n' "$3" >"$1/korva.conf"
}

team_dir="$work/team"
mkdir "$team_dir"
chgrp "$team" "$team_dir"
chmod 2775 "$team_dir"
menu="$team_dir/menu"
loose="$team_dir/loose"

for ((try = 1; try <= tries; try++)); do
  fail_context="try $try"
  rm -rf "$menu" "$loose"
  make_menu "$menu" Locked "locked = yes"
  make_menu "$loose" Loose "# nothing locked"
  # The loose menu under the locked one's name; back the moment korva has
  # read the settings there.
  as_other "$race" --now "$menu" "$loose" >/dev/null
  rm -f "$work/race.out"
  as_other "$race" "$menu" close korva.conf "$menu" "$loose" >"$work/race.out" 2>&1 &
  race_pid=$!
  wait_until 10 grep -qs ready "$work/race.out" ||
    fail "the race tool is not ready: $(cat "$work/race.out")"
  start_program "$korva $menu"
  wait_until 30 sh -c "grep -qs exchanged '$work/race.out' || ! kill -0 $race_pid 2>/dev/null" || true
  kill "$race_pid" 2>/dev/null || true
  wait "$race_pid" 2>/dev/null || true
  refused() { capture -J | grep -qF "changed while korva started"; }
  shown() { menu_shown; }
  refused_or_shown() { refused || shown; }
  wait_until 30 refused_or_shown ||
    fail "neither the menu nor a refusal within 30s"
  if refused; then
    wait_for_exit
    [ "$status" = 1 ] || note_failure "korva ended with $status, not 1"
    echo "try $try: korva refused"
    continue
  fi
  # The menu is up: the locked one must be locked; the loose one is what
  # korva holds where the exchange came after the hold.
  send_keys F3
  if shows "Locked entry A"; then
    echo "try $try: the locked menu"
    wait_for "This menu cannot be changed"
    send_keys Escape
  else
    echo "try $try: the loose menu, with its own settings"
    # The loose menu asks whether to change the entry, and its question
    # takes only Y or N; F7 waits until it has gone, since a key typed
    # while the menu writes the screen is lost.
    wait_for "Y or N"
    send_keys n
    no_question() { ! shows "Y or N"; }
    wait_until 10 no_question || fail "the question stayed"
  fi
  send_keys F7
  wait_for_exit
done
harness_end
