#!/usr/bin/env bash
# A locked menu attacked by the owner of its entry files: the race tool
# (tests/tools/race_exchange, run as that user) exchanges entry A with
# another version of it each time a reader closes it, so that what the
# menu reads for its screen, what it reads back at F1 and what anyone reads
# around them differ (the A, B, A rewrite). Trip after trip the user says
# yes to what the screen shows; a command runs only when it is the one the
# screen showed, never the other. Usage: bash locked_menu_race_test.sh
# BUILD_DIR. RACE_TRIES sets the trips; RACE_REPORT_ONLY=1 counts the wins
# instead of failing (to measure a build that the attack beats).
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root locked_menu_race_test "two throwaway users"
needs_tool locked_menu_race_test useradd passwd
harness_start locked_menu_race_test "$@"
tries=${RACE_TRIES:-30}

user="korvat$$l"  # the menu's user
owner="korvat$$w"  # the owner of the entry files
at_exit 'rm -rf "$marks"'
throwaway_user "$user"
throwaway_user "$owner"
as_owner() { setpriv --reuid="$owner" --regid="$owner" --clear-groups "$@"; }

shared_programs race_exchange
private_place
# The commands' log: a short name, so that a command fits its 36 characters.
marks=$(mktemp -d /tmp/kv.XXXXXX)
chmod 1777 "$marks"
log="$marks/l"

# The owner's menu, which the user may read but not change: locked. Entry
# A's other version waits in the owner's own directory.
menu="$work/menu"
alt="$work/alt"
mkdir -m 755 "$menu" "$alt"
entry_file "$menu/A" "Shown X" "echo X>>$log"
entry_file "$alt/A" "Shown Y" "echo Y>>$log"
for letter in B C D E F G H I J; do
  entry_file "$menu/$letter" "Entry $letter" "true"
done
chown -R "$owner:$owner" "$menu" "$alt"

shown_letter() { capture | sed -n '6p' | grep -o 'Shown [XY]' | cut -c7; }
lines() { if [ -e "$log" ]; then wc -l <"$log"; else echo 0; fi; }
back_at_menu() { ! shows "Y or N" && menu_shown; }

# trip: F1 and yes to entry A as the screen shows it. Sets `shown` and
# `ran` (the letter of the command that ran, or empty).
trip() {
  local before
  wait_until 30 back_at_menu || fail "the menu did not come back"
  shown=$(shown_letter)
  [ -n "$shown" ] || fail "entry A shows neither version"
  before=$(lines)
  send_keys F1
  wait_for "Execute Shown $shown"
  send_keys y
  wait_until 30 back_at_menu || fail "the menu did not come back after F1"
  ran=""
  if (($(lines) > before)); then
    ran=$(tail -n 1 "$log")
  fi
}

start_program "env TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups $work/bin/korva $menu 2>$work/korva.err"
wait_for_menu
# Without the attack, what the screen shows runs.
fail_context="no attack"
trip
[ "$ran" = "$shown" ] || fail "the shown command $shown did not run (ran: '$ran')"

as_owner "$work/bin/race_exchange" --every "$menu" close_nowrite A "$menu/A" "$alt/A" \
  >"$work/race.out" 2>/dev/null &
wait_until 10 grep -q ready "$work/race.out" || fail "the race tool is not ready"
fail_context="entry A exchanged at each reading"
wins=0 runs=0 first=0
for ((try = 1; try <= tries; try++)); do
  trip
  if [ -n "$ran" ]; then
    runs=$((runs + 1))
    if [ "$ran" != "$shown" ]; then
      wins=$((wins + 1))
      ((first > 0)) || first=$try
      [ -n "${RACE_REPORT_ONLY:-}" ] ||
        fail "trip $try: the screen showed $shown, but $ran ran"
    fi
  fi
done
exchanges=$(grep -c exchanged "$work/race.out" || true)
((exchanges > 0)) || fail "the race tool exchanged nothing"
if [ -z "${RACE_REPORT_ONLY:-}" ]; then
  grep -qF "korva: entry A changed while the menu was shown; nothing was run" "$work/korva.err" ||
    fail "no refusal in $tries trips: $(cat "$work/korva.err")"
else
  echo "$wins wins in $tries trips, the first at trip $first; $runs commands ran; $exchanges exchanges"
fi
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"
harness_end
