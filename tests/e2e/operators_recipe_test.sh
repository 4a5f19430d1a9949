#!/usr/bin/env bash
# The README's "operators' menu in five minutes", run as the README writes
# it (its lines taken from the README between the recipe's markers, with a
# throwaway account and directory in place of operator and /srv/operators),
# then used as the operator meets it: login -f starts the menu as the login
# shell, F3 is refused, F1 runs an entry and waits for a key, a sub-menu
# comes back to the menu, F7 logs out. With korva left out of /etc/shells,
# as the recipe leaves it, su -s from another account and chsh by the
# operator give no other shell. The man page holds the same lines.
# Usage: bash operators_recipe_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
skip_unless_root operators_recipe_test "a throwaway account, login, su"
for tool in useradd:passwd groupadd:passwd chpasswd:passwd chsh:passwd \
  login:login su:util-linux; do
  needs_tool operators_recipe_test "${tool%%:*}" "${tool#*:}"
done
harness_start operators_recipe_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

account=korvat$$o
team=korvat$$g
caller=korvat$$c
chmod 755 "$work"
mkdir -m 755 "$work/bin"
cp "$build_dir/korva" "$build_dir/korva-menu" "$work/bin/"
korva="$work/bin/korva"
menu="$work/menu"

# The accounts' processes go first (a login still running would keep
# userdel from working), then the accounts and the group.
remove_account() {
  local pid name
  for name in "$account" "$caller"; do
    if id "$name" >/dev/null 2>&1; then
      for pid in $(pgrep -u "$name"); do
        kill -KILL "$pid" 2>/dev/null || true
      done
      wait_until 10 sh -c "! pgrep -u $name >/dev/null" || true
      userdel "$name" >/dev/null 2>&1 || true
    fi
  done
  groupdel "$team" 2>/dev/null || true
}
trap 'rc=$?; remove_account; (exit $rc); harness_cleanup' EXIT

# recipe FILE MARKER: the lines of FILE's code block between the recipe's
# markers.
readme_recipe() {
  sed -n '/^<!-- five-minute recipe/,/^<!-- end of the five-minute recipe/p' \
    "$source_dir/README.md" | grep -v '^<!--' | grep -v '^```'
}
manual_recipe() {
  sed -n '/^\.\\" five-minute recipe/,/^\.\\" end of the five-minute recipe/p' \
    "$source_dir/doc/korva.1" | grep -v '^\.' | sed 's/\\-/-/g; s/\\e/\\/g'
}

readme_recipe >"$work/recipe.txt"
[ -s "$work/recipe.txt" ] || fail "no five-minute recipe between its markers in README.md"
if ! diff "$work/recipe.txt" <(manual_recipe) >"$work/recipe.diff"; then
  note_failure "the man page's recipe is not the README's: $(cat "$work/recipe.diff")"
fi
# No step may list korva in /etc/shells: that would let su -s and chsh out.
if grep -qE 'add-shell|/etc/shells' <(grep -v '^ *#' "$work/recipe.txt"); then
  note_failure "the recipe lists korva in /etc/shells"
fi
# No step may hand the operator a shell: the sample menu is never made.
if grep -E -- '--init( |$)' "$work/recipe.txt" | grep -qv -- '--blank'; then
  note_failure "the recipe makes the sample menu, whose entries lead to a shell"
fi

# The throwaway account and directory for operator and /srv/operators; root
# runs it, so sudo goes; korva is the one under test.
sed -e "s|/srv/operators|$menu|g" -e "s/\\<operators\\>/$team/g" \
  -e "s/\\<operator\\>/$account/g" \
  -e 's/^sudo //; s/ sudo / /g' "$work/recipe.txt" >"$work/recipe.sh"
status=0
(umask 077 && PATH="$work/bin:$PATH" bash -euo pipefail "$work/recipe.sh") \
  >"$work/recipe.out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the recipe ended with $status: $(cat "$work/recipe.out")"

# What the check said: all well, but for a system log that this machine may
# not run.
while IFS= read -r line; do
  case $line in
    *"no system log daemon listens"*) ;;
    *"meets the menu as it should"*) ;;
    "korva: made a menu of blank entries in $menu;"*) ;;
    *) note_failure "the recipe's check found: $line" ;;
  esac
done <"$work/recipe.out"

printf 'Free space on the disks%13s\r\ndf -h%31s\r\n' "" "" >"$work/A.expected"
head -c 52 /dev/zero | tr '\0' '\032' >>"$work/A.expected"
cmp -s "$work/A.expected" "$menu/A" || note_failure "entry A is not as F3 stores it"
for file in "$menu"/[A-J] "$menu/KORVA.HLP" "$menu/korva.conf"; do
  [ "$(stat -c '%U %a' "$file")" = "root 644" ] ||
    note_failure "$file is $(stat -c '%U %a' "$file"), not root's 644 (made under umask 077)"
done
[ "$(getent passwd "$account" | cut -d: -f4,6,7)" = "$(getent group "$team" | cut -d: -f3):$menu:$korva" ] ||
  note_failure "the account's group, home and shell: $(getent passwd "$account")"
! grep -qxF "$korva" /etc/shells || note_failure "the recipe listed $korva in /etc/shells"

# A sub-menu, as "Writing entries by hand" shows one.
"$korva" --init --blank "$menu/network" >/dev/null
"$korva" --set A 'Routes' 'ip route' "$menu/network"
"$korva" --set E 'Network tools' '../bin/korva network' "$menu"
chmod 644 "$menu"/[A-J] "$menu"/network/*

# The operator logs in.
start_program "login -f $account"
wait_for "F7 - Exit"
wait_for "Free space on the disks"
send_keys F3
wait_for "This menu cannot be changed"
# press KEY TEXT: KEY until TEXT shows; the menu drops a key typed while it
# writes the screen, as it always did.
press() {
  local tries
  for tries in 1 2 3 4 5; do
    send_keys "$1"
    wait_until 3 shows "$2" && return 0
  done
  fail "no \"$2\" on the screen after $1"
}
press F1 "Execute Free space on the disks"
send_keys y
wait_for "Press any key to return to the menu"
shows "Filesystem" || note_failure "df's output is not on the screen with the pause"
send_keys x
gone() { ! shows "$1"; }
wait_until 30 gone "Press any key" || fail "the menu did not come back after the key"
wait_for "F7 - Exit"
for row in B C D E; do
  press Down "$row ►"
done
press F1 "Execute Network tools"
send_keys y
wait_for "Routes"
send_keys F7
wait_for "Press any key to return to the menu"
send_keys x
wait_for "Free space on the disks"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || note_failure "login ended with $status after F7, not 0"
shows "Thank you for using" || note_failure "no farewell line after F7"

# A command for the account, as ssh and su -c pass it, runs nothing.
status=0
out=$(su "$account" -c 'echo SHELL-REACHED' 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out != *SHELL-REACHED* ]] ||
  note_failure "su -c gave $status: $out"

# Another account that knows the operator's password asks su for bash: su
# says the shell is restricted and brings up the menu, not bash.
password="Pw-$$-korva"
echo "$account:$password" | chpasswd
useradd -M -d /nonexistent -s /bin/sh "$caller"
# (su's words go to a file: the menu clears the screen.)
start_program "setpriv --reuid=$caller --regid=$caller --init-groups su -s /bin/bash $account 2>$work/su.err" \
  "cd $menu"
wait_until 30 grep -q "Password:" "$work/su.err" || fail "su asked for no password"
send_keys "$password" Enter
wait_for "F7 - Exit"
grep -qF "using restricted shell $korva" "$work/su.err" ||
  note_failure "su did not take $korva as a restricted shell: $(cat "$work/su.err")"
pgrep -u "$account" -x bash >/dev/null && note_failure "su -s /bin/bash gave $account a bash"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || note_failure "su -s ended with $status after F7, not 0"

# The operator cannot change the login shell: chsh refuses a restricted one.
status=0
out=$(setpriv --reuid="$account" --regid="$team" --init-groups chsh -s /bin/bash </dev/null 2>&1) ||
  status=$?
[ "$status" != 0 ] && [[ $out == *"You may not change the shell"* ]] ||
  note_failure "chsh by $account gave $status: $out"
[ "$(getent passwd "$account" | cut -d: -f7)" = "$korva" ] ||
  note_failure "chsh changed $account's shell: $(getent passwd "$account")"

harness_end
