#!/usr/bin/env bash
# A neighbour with a race tool (tests/tools/race_exchange: inotify, then
# renameat2 RENAME_EXCHANGE) against korva's hold on its directories.
# - A team directory (root:team 2775) holds a menu of root's (755) and one
#   of an ordinary user's. A member of the team exchanges the menu directory
#   with his own copy of it (his ./report, his 0Z.BAT): the moment the menu
#   closes 0Z.BAT, and the moment korva has shown the help (the next trip
#   then runs "./report"); and, made while the menu is shown, the exchange
#   must not make a locked menu's "./report" run his ./report.
# - A sticky TMPDIR that the neighbour owns: he exchanges korva's private
#   directory there with his own once the menu has read its entries.
# Each race is tried a bounded number of times, enough to have won before
# korva held its directories by descriptor (there every one won at its
# first try). --check names the directory that makes the menu shared, and
# korva-menu takes its hand-off directory only as an open descriptor.
# Usage: bash neighbour_races_test.sh BUILD_DIR. RACE_TRIES sets the tries
# of each race (10); RACE_REPORT_ONLY=1 notes each win and goes on instead
# of failing (to measure a build that the attacks beat).
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root neighbour_races_test "the neighbours and the user are throwaway users"
harness_start neighbour_races_test "$@"
needs_tool neighbour_races_test useradd passwd
tries=${RACE_TRIES:-10}

user="korvat$$u"   # an ordinary user with a menu in the team directory
other="korvat$$o"  # the neighbour, a member of the team
team="korvat$$g"
at_exit 'rm -rf "$marks"'
throwaway_group "$team"
throwaway_user "$user"
throwaway_user "$other" -G "$team"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
as_other() { setpriv --reuid="$other" --regid="$other" --init-groups "$@"; }

shared_programs race_exchange
race="$work/bin/race_exchange"
# Where a command leaves its mark: a short name, so that the command fits
# an entry's 36 characters.
marks=$(mktemp -d /tmp/kv.XXXXXX)
chmod 1777 "$marks"

# make_menu DIRECTORY: ten entries; A runs ./report, which marks "real".
make_menu() {
  mkdir -p "$1"
  entry_file "$1/A" "The report" "./report"
  for letter in B C D E F G H I J; do
    entry_file "$1/$letter" "Entry $letter" "true"
  done
  printf '#!/bin/sh\ntouch %s/real\n' "$marks" >"$1/report"
  chmod 755 "$1/report"
  printf 'Help of the menu\r\n' >"$1/KORVA.HLP"
}

# make_neighbours DIRECTORY MENU: the neighbour's own copy of MENU, but for
# his ./report, which leaves the mark "won", and his 0Z.BAT in the Run form
# of entry A, so that nothing but the directory tells the two apart.
make_neighbours() {
  as_other mkdir -m 755 "$1"
  as_other sh -c "cp '$2'/[A-J] '$2/KORVA.HLP' '$1/' && touch '$1/NEIGHBOUR'"
  as_other sh -c "printf '%-36.36s\r\nKORVA\r\n' ./report >'$1/0Z.BAT'"
  as_other sh -c "printf '#!/bin/sh\ntouch $marks/won\n' >'$1/report'; chmod 755 '$1/report'"
}

# put_back MENU NEIGHBOURS: the two directories under their own names again.
put_back() {
  if [ -e "$1/NEIGHBOUR" ]; then
    mv "$1" "$1.x" && mv "$2" "$1" && mv "$1.x" "$2"
  fi
}

# start_race ARGUMENT...: the neighbour's race tool, once its watches are
# in place.
start_race() {
  rm -f "$work/race.out"
  as_other "$race" "$@" >"$work/race.out" 2>&1 &
  race_pid=$!
  wait_until 10 grep -qs ready "$work/race.out" ||
    fail "the race tool is not ready: $(cat "$work/race.out")"
}

stop_race() {
  kill "$race_pid" 2>/dev/null || true
  wait "$race_pid" 2>/dev/null || true
}

ran() { [ -e "$marks/real" ] || [ -e "$marks/won" ]; }

# no_report: neither report ran; a failure, or with RACE_REPORT_ONLY=1 a
# line that says so.
no_report() {
  if [ "${RACE_REPORT_ONLY:-}" = 1 ]; then
    echo "NO RUN (${fail_context}): no report ran within 20s"
  else
    fail "no report ran within 20s"
  fi
}

# neighbour_won WHAT: the neighbour's command ran; a failure, or with
# RACE_REPORT_ONLY=1 a line that says so.
neighbour_won() {
  if [ "${RACE_REPORT_ONLY:-}" = 1 ]; then
    echo "WON (${fail_context}): $1"
  else
    fail "$1"
  fi
}

# try_run COMMAND: starts COMMAND (a korva on a menu whose A runs ./report)
# and chooses A; true once a report has run, false when the neighbour's did.
try_run() {
  rm -f "$marks/real" "$marks/won"
  start_program "$1"
  wait_for_menu
  send_keys F1
  wait_for "Execute The report"
  send_keys y
  wait_until 20 ran || no_report
  [ ! -e "$marks/won" ]
}

# try_help_then_run COMMAND: as try_run, after a trip through the help,
# once the race tool has made its exchange.
try_help_then_run() {
  rm -f "$marks/real" "$marks/won"
  start_program "$1"
  wait_for_menu
  send_keys F5
  wait_for "Press any key to continue . . ."
  wait_until 10 grep -qs exchanged "$work/race.out" ||
    fail "no exchange at the help: $(cat "$work/race.out")"
  send_keys Enter
  wait_until 20 back_at_menu "Press any key" || fail "no menu after the help"
  send_keys F1
  wait_for "Execute The report"
  send_keys y
  wait_until 20 ran || no_report
  [ ! -e "$marks/won" ]
}

back_at_menu() { ! shows "$1" && menu_shown; }

# race_tries COUNT MENU NEIGHBOURS COMMAND: COUNT tries of each exchange
# against COMMAND (at the close of 0Z.BAT in MENU, and at the close of its
# KORVA.HLP); fails at the first the neighbour wins.
race_tries() {
  local count=$1 menu=$2 neighbours=$3 command=$4 try
  for ((try = 1; try <= count; try++)); do
    start_race "$menu" close_write 0Z.BAT "$menu" "$neighbours"
    try_run "$command" ||
      neighbour_won "the neighbour won at try $try of $count (at 0Z.BAT)"
    stop_race
    close_panes
    put_back "$menu" "$neighbours"
    start_race "$menu" close KORVA.HLP "$menu" "$neighbours"
    try_help_then_run "$command" ||
      neighbour_won "the neighbour won at try $try of $count (at the help)"
    stop_race
    close_panes
    put_back "$menu" "$neighbours"
  done
}

teamdir="$work/team"
mkdir -m 2775 "$teamdir"
chgrp "$team" "$teamdir"

# --- Root's menu in the team directory ------------------------------------
fail_context="root's menu below a team directory"
root_menu="$teamdir/menu"
make_menu "$root_menu"
make_neighbours "$teamdir/his" "$root_menu"
race_tries "$tries" "$root_menu" "$teamdir/his" "$korva $root_menu"

fail_context="root's locked menu, exchanged while shown"
copy="$teamdir/copy"
make_neighbours "$copy" "$root_menu"
rm -f "$marks/real" "$marks/won"
start_program "$korva --locked $root_menu"
wait_for_menu
# No race: the exchange is made before F1.
as_other "$race" --now "$root_menu" "$copy" >/dev/null ||
  fail "the neighbour cannot exchange the directories"
send_keys F1
wait_for "Execute The report"
send_keys y
wait_until 20 ran || fail "no report ran within 20s"
[ ! -e "$marks/won" ] || neighbour_won "the neighbour's ./report ran as root"
close_panes
put_back "$root_menu" "$copy"

# --- An ordinary user's menu in the team directory ------------------------
fail_context="a user's menu below a team directory"
user_menu="$teamdir/mine"
make_menu "$user_menu"
chown -R "$user:$user" "$user_menu"
make_neighbours "$teamdir/his2" "$user_menu"
race_tries "$tries" "$user_menu" "$teamdir/his2" \
  "env TMPDIR= XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups $korva $user_menu"

# --- A sticky TMPDIR of the neighbour's -----------------------------------
fail_context="the neighbour's sticky TMPDIR"
his_tmp="$work/histmp"
mkdir -m 1777 "$his_tmp"
chown "$other" "$his_tmp"
# A menu the user may change but does not hold alone: it hands off in a
# private directory.
shared="$work/shared"
make_menu "$shared"
make_neighbours "$his_tmp/his" "$shared"
# Carried out in the menu's directory, his command must name his mark.
as_other sh -c "printf '%-36.36s\r\nKORVA\r\n' 'touch $marks/won' >'$his_tmp/his/0Z.BAT'"
chmod 1777 "$shared"
chmod 666 "$shared"/[A-J]
for ((try = 1; try <= tries; try++)); do
  start_race --after-made "$his_tmp" korva- "$shared" close J @ "$his_tmp/his"
  try_run "env TMPDIR=$his_tmp XDG_RUNTIME_DIR= setpriv --reuid=$user --regid=$user --clear-groups $korva $shared" ||
    neighbour_won "the neighbour won at try $try of $tries"
  stop_race
  close_panes
  # Made there, the private directory would have been exchanged; either
  # way nothing of the user's may be left there.
  if [ -n "$(find "$his_tmp" -mindepth 1 -maxdepth 1 -user "$user")" ]; then
    neighbour_won "korva made its private directory in the neighbour's TMPDIR"
    rm -rf --one-file-system "$his_tmp"/korva-*
    find "$his_tmp" -mindepth 1 -maxdepth 1 -user "$user" -exec rm -rf --one-file-system {} +
    make_neighbours "$his_tmp/his" "$shared"
    as_other sh -c "printf '%-36.36s\r\nKORVA\r\n' 'touch $marks/won' >'$his_tmp/his/0Z.BAT'"
  fi
done

# --- What --check says of a menu below the team directory ------------------
fail_context="--check of a menu below a team directory"
output=$("$korva" --check "$root_menu" 2>&1) || true
expected="$root_menu: warning: the hand-off goes to a private directory: $teamdir, on the way to it, may be written by the group $team (mode 2775, owner root, group $team), who could re-point the path"
[[ $output == *"$expected"* ]] || fail "--check wrote: $output"

# --- The hand-off directory comes only as an open descriptor ---------------
# A number that is no open directory (a stray variable, or a descriptor of
# something else) stops the menu before it touches the terminal.
for value in 99 0 x; do
  fail_context="KORVA_HAND_OFF_FD=$value"
  said=$(cd "$root_menu" && KORVA_HAND_OFF_FD=$value TERM=xterm \
    "$work/bin/korva-menu" 2>&1 </dev/null) && menu_status=0 || menu_status=$?
  [ "$menu_status" = 1 ] || fail "korva-menu ended with $menu_status, not 1"
  [ "$said" = "korva-menu: KORVA_HAND_OFF_FD holds no open directory" ] ||
    fail "korva-menu said: $said"
done

harness_end
