#!/usr/bin/env bash
# korva --check --user, run by root for throwaway users, against what those
# users meet when they use the menu themselves: a directory made under umask
# 077, entry files without a read bit for them, entries read through a group
# of theirs, and a user that does not exist. Then the account as the user
# database and the file system hold it: a login shell of its own, and korva
# as the shell of an account whose home is another menu with an .ssh of its
# own.
# Usage: bash check_for_user_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root check_for_user_test "throwaway users and a group"
needs_tool check_for_user_test useradd passwd
harness_start check_for_user_test "$@"

member=korvat$$a
stranger=korvat$$b
team=korvat$$g
throwaway_group "$team"
throwaway_user "$member" -s /usr/sbin/nologin -G "$team"
throwaway_user "$stranger" -s /usr/sbin/nologin

chmod 755 "$work"
mkdir -m 755 "$work/bin"
cp "$build_dir/korva" "$build_dir/korva-menu" "$work/bin/"
korva="$work/bin/korva"

# as USER COMMAND...: COMMAND run by USER with the groups of a login.
as() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

# verdict USER DIRECTORY: root's --check for USER, its exit status last.
verdict() {
  local status=0
  "$korva" --check --user "$1" "$2" >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  echo "status $status"
}

# expect CASE USER DIRECTORY STATUS TEXT: root's check for USER ends with
# STATUS and says TEXT; USER's own --list agrees whether the menu can be used.
expect() {
  local case=$1 user=$2 directory=$3 status=$4 text=$5 got own=0
  got=$(verdict "$user" "$directory")
  [[ $got == *"status $status" ]] ||
    note_failure "$case: --check --user $user did not end with $status: $got"
  [[ $got == *"$text"* ]] || note_failure "$case: no '$text' in: $got"
  as "$user" "$korva" --list "$directory" >/dev/null 2>&1 || own=$?
  if [ "$status" = 0 ] && [ "$own" != 0 ]; then
    note_failure "$case: the check passed, but $user cannot use the menu"
  fi
  if [ "$status" != 0 ] && [ "$own" = 0 ]; then
    note_failure "$case: the check failed, but $user can use the menu"
  fi
}

menu="$work/menu"
(umask 077 && "$korva" --init "$menu" >/dev/null)
expect "umask 077" "$member" "$menu" 1 \
  "$menu (mode 0700, owner root, group root) does not let $member through"
# root itself meets the same menu as it should
expect "umask 077, for root" root "$menu" 0 "root meets the menu as it should"

chmod 755 "$menu"
expect "entries without a read bit" "$member" "$menu" 1 \
  "$menu/A (mode 0600, owner root, group root) cannot be read by $member: the menu would stop"
expect "a settings file without a read bit" "$member" "$menu" 1 \
  "$menu/korva.conf (mode 0600, owner root, group root) cannot be read by $member: korva would not start"
chmod 644 "$menu/korva.conf"

chgrp "$team" "$menu"/[A-J]
chmod 640 "$menu"/[A-J]
expect "entries read through a group of his" "$member" "$menu" 0 \
  "KORVA.HLP: warning: $member cannot read it"
expect "entries of a group not his" "$stranger" "$menu" 1 \
  "$menu/B (mode 0640, owner root, group $team) cannot be read by $stranger"

# Without --user, the check is for the user who runs it.
chmod 644 "$menu/KORVA.HLP"
status=0
own=$(as "$stranger" "$korva" --check "$menu" 2>&1) || status=$?
[ "$status" = 1 ] || note_failure "$stranger's own check ended with $status: $own"
[[ $own == *"$menu/A cannot be read by this user"* ]] ||
  note_failure "$stranger's own check does not judge for $stranger: $own"

# The account: a shell of its own makes the locked menu hold nothing back.
usermod --shell /bin/bash "$member"
got=$(verdict "$member" "$menu")
[[ $got == *"$member: warning: the login shell of $member is /bin/bash, not korva"* ]] ||
  note_failure "a bash account's check does not say so: $got"
# korva as the shell, but a home of the account's own, with its .ssh.
home="$work/home"
mkdir -m 755 "$home" "$home/.ssh"
chown "$member:$member" "$home" "$home/.ssh"
usermod --shell "$korva" --home "$home" "$member"
got=$(verdict "$member" "$menu")
for text in \
  "$member: warning: the login shell of $member is korva, which opens the menu in its home $home, not $menu" \
  "$home: warning: $member can write it (mode 0755, owner $member" \
  "$home/.ssh: warning: $member can write it (mode 0755, owner $member"; do
  [[ $got == *"$text"* ]] || note_failure "no '$text' in: $got"
done
[[ $got != *"login shell of $member is /bin/bash"* ]] ||
  note_failure "the check still names the old shell: $got"

status=0
got=$("$korva" --check --user "nosuch$$" "$menu" 2>&1) || status=$?
[ "$status" = 1 ] && [[ $got == "korva: no such user: nosuch$$" ]] ||
  note_failure "an unknown user gave $status: $got"

harness_end
