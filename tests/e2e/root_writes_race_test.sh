#!/usr/bin/env bash
# Root's --set and --init in a menu below a directory an operator owns,
# attacked by the operator: the race tool (tests/tools/race_exchange, run as
# a throwaway user) watches the menu directory and, the moment korva is at
# work in it, exchanges it with his link to a directory only root may enter.
# In no try does a file appear in the root-only directory, nor is a
# .korva-new-* file left anywhere, and each try is refused with the name of
# the directory that lets him steer the way. Usage: bash
# root_writes_race_test.sh BUILD_DIR. RACE_TRIES sets the tries of each
# attack; RACE_REPORT_ONLY=1 counts the wins instead of failing (to measure
# a build that the attack beats).
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root root_writes_race_test "the rule is root's, and the operator a throwaway user"
harness_start root_writes_race_test "$@"
needs_tool root_writes_race_test useradd passwd
tries=${RACE_TRIES:-50}

op="korvat$$r"  # the operator who owns the directory above the menu
throwaway_user "$op"
as_op() { setpriv --reuid="$op" --regid="$op" --clear-groups "$@"; }

shared_programs race_exchange
race="$work/bin/race_exchange"
home="$work/home"
mkdir -m 755 "$home"
chown "$op:$op" "$home"
secret="$work/rootonly"
mkdir -m 700 "$secret"

# fresh_place NAME [FILLED]: the operator's menu directory NAME in his home
# (a menu of ten entries when FILLED) and his link beside it to the
# root-only directory, which is emptied.
fresh_place() {
  rm -rf --one-file-system "${home:?}/$1" "$home/link" "${secret:?}"/* "$secret"/.[!.]*
  as_op mkdir -m 755 "$home/$1"
  if [ -n "${2:-}" ]; then
    for letter in A B C D E F G H I J; do
      entry_file "$home/$1/$letter" "Entry $letter" "true"
    done
    chown "$op:$op" "$home/$1"/?
  fi
  as_op ln -s "$secret" "$home/link"
}

# race_once NAME "NTH EVENTS FILE" COMMAND...: one try. The race tool waits
# for the NTH of EVENTS on FILE in the menu directory NAME and then
# exchanges the directory with the link; COMMAND runs as root meanwhile,
# its output in $work/out and $work/err and its status in $said.
race_once() {
  local name=$1 nth events file tool
  read -r nth events file <<<"$2"
  shift 2
  : >"$work/race.out"
  as_op "$race" --nth "$nth" "$home/$name" "$events" "$file" "$home/$name" \
    "$home/link" >"$work/race.out" 2>/dev/null &
  tool=$!
  wait_until 10 grep -q ready "$work/race.out" || fail "the race tool is not ready"
  said=0
  "$@" >"$work/out" 2>"$work/err" || said=$?
  kill "$tool" 2>/dev/null || true
  wait "$tool" 2>/dev/null || true
}

# What a try left: files in the root-only directory, and new files of
# --set's anywhere.
planted() { find "$secret" -mindepth 1 | wc -l; }
leftovers() { find "$home" "$secret" -name '.korva-new-*' | wc -l; }

# attack WHAT NAME FILLED "NTH EVENTS FILE" COMMAND...: $tries tries; each
# one won is a failure (or, with RACE_REPORT_ONLY, a line of the count).
attack() {
  local what=$1 name=$2 filled=$3 trigger=$4 try wins=0 first=0 left=0
  shift 4
  fail_context=$what
  for ((try = 1; try <= tries; try++)); do
    fresh_place "$name" "$filled"
    race_once "$name" "$trigger" "$@"
    local in_secret
    in_secret=$(planted)
    left=$((left + $(leftovers)))
    if ((in_secret > 0)); then
      wins=$((wins + 1))
      ((first > 0)) || first=$try
    fi
    [ -n "${RACE_REPORT_ONLY:-}" ] && continue
    ((in_secret == 0)) || fail "try $try: $(ls -A "$secret") written in the root-only directory ($(cat "$work/out"))"
    (($(leftovers) == 0)) || fail "try $try: left $(find "$home" "$secret" -name '.korva-new-*')"
    [ "$said" = 1 ] || fail "try $try: korva ended with $said, not 1: $(cat "$work/err")"
    grep -qF "korva: root writes only where no other user could re-point the way: $home belongs to user $op on the way to $home/$name; nothing was written" "$work/err" ||
      fail "try $try: not the refusal naming $home: $(cat "$work/err")"
    ! grep -q "made a menu" "$work/out" || fail "try $try: --init said it made a menu"
  done
  if [ -n "${RACE_REPORT_ONLY:-}" ]; then
    echo "$what: $wins wins in $tries tries, the first at try $first; $left .korva-new-* files left"
  fi
}

# --set: the exchange at the second opening of the menu directory (the
# first is korva's look whether it can be listed), between korva's look at
# the entry files and its new file.
attack "--set, the menu directory exchanged" menu yes "2 open ." \
  "$korva" --set A "Planted" "echo planted" "$home/menu"
# --init: the exchange once the first file is made.
attack "--init, the menu directory exchanged" fresh "" "1 create A" \
  "$korva" --init "$home/fresh"
harness_end
