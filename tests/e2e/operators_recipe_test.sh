#!/usr/bin/env bash
# The README's "operators' menu in five minutes", run as the README writes
# it (its lines taken from the README between the recipe's markers, with
# throwaway accounts, group and directory in place of operator, operators
# and /srv/operators), then used as the operators meet it: login -f starts
# the menu as the login shell, F3 is refused, F1 runs an entry and waits for
# a key, a sub-menu comes back to the menu, F7 logs out. With korva left out
# of /etc/shells, as the recipe leaves it, su -s from another account and
# chsh by the operator give no other shell. Then a second operator as
# "Several operators on one menu" adds one, and a real sshd on a free
# loopback port with the recipe's Match block: each operator's key logs in
# as that operator alone, forwarding (-N -L, -W) is refused, and so is a
# command; the client killed while a command runs leaves the run's end line
# (and a logout) in the log of a real rsyslogd. The man page holds the same
# recipe.
#
# All of it in a private mount namespace where /etc/ssh, /run and /dev are
# the test's own (a Debian sshd_config, a host key made here, sshd's
# privilege separation directory, the log daemon's socket), so that the
# machine's sshd and log, running or not, and their configuration are never
# touched.
# Usage: bash operators_recipe_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
if [ -z "${KORVA_RECIPE_NAMESPACE:-}" ]; then
  skip_unless_root operators_recipe_test \
    "throwaway accounts, login, su, a mount namespace, sshd"
  for tool in useradd:passwd groupadd:passwd chpasswd:passwd chsh:passwd \
    login:login su:util-linux unshare:util-linux sshd:openssh-server \
    ssh:openssh-client ssh-keygen:openssh-client rsyslogd:rsyslog; do
    needs_tool operators_recipe_test "${tool%%:*}" "${tool#*:}"
  done
  exec unshare --mount --propagation private \
    env KORVA_RECIPE_NAMESPACE=1 bash "$0" "$@"
fi
harness_start operators_recipe_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# --- /etc/ssh and /run of this namespace's own.
mount -t tmpfs -o mode=755 korva-recipe-ssh /etc/ssh
mkdir -m 755 /etc/ssh/sshd_config.d
ssh-keygen -q -t ed25519 -N '' -f /etc/ssh/ssh_host_ed25519_key
# Debian's own sshd_config, with the host key named.
cat >/etc/ssh/sshd_config <<'CONF'
Include /etc/ssh/sshd_config.d/*.conf
HostKey /etc/ssh/ssh_host_ed25519_key
KbdInteractiveAuthentication no
UsePAM yes
X11Forwarding yes
PrintMotd no
AcceptEnv LANG LC_*
Subsystem sftp /usr/lib/openssh/sftp-server
CONF
mount -t tmpfs -o mode=755 korva-recipe-run /run
mkdir -m 755 /run/sshd

# --- A /dev of this namespace's own, without the machine's log socket, and
# rsyslogd with authpriv to a file of the test's own.
own_dev korva-recipe-dev
audit_conf
start_audit_daemon

account=korvat$$o
second=korvat$$p
team=korvat$$g
caller=korvat$$c
shared_programs
menu="$work/menu"

# The recipe makes the operators and their group; they go when the script
# ends, once sshd has (the hooks run the latest first).
remove_at_exit_user "$account"
remove_at_exit_user "$second"
remove_at_exit_group "$team"
sshd_pid=""
stop_sshd() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=""
  fi
}
at_exit stop_sshd

# readme_block NAME: the lines of the README's code block between the
# markers "<!-- NAME" and "<!-- end of the NAME".
readme_block() {
  sed -n "/^<!-- $1/,/^<!-- end of the $1/p" "$source_dir/README.md" |
    grep -v '^<!--' | grep -v '^```'
}
readme_recipe() { readme_block "five-minute recipe"; }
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

# as_script FILE: FILE's lines with the throwaway accounts, group and
# directory for operator, operator2, operators and /srv/operators; root
# runs them, so sudo goes; the test starts sshd itself, so no reload. (The
# name of the sshd block's file keeps its word "operators".)
as_script() {
  sed -e "s|/srv/operators|$menu|g" -e 's/korva-operators\.conf/korva-@.conf/g' \
    -e "s/\\<operators\\>/$team/g" -e 's/korva-@\.conf/korva-operators.conf/g' \
    -e "s/\\<operator\\>/$account/g" -e "s/\\<operator2\\>/$second/g" \
    -e 's/^sudo //; s/ sudo / /g' -e '/^systemctl reload ssh$/d' "$1"
}
as_script "$work/recipe.txt" >"$work/recipe.sh"
status=0
(umask 077 && PATH="$work/bin:$PATH" bash -euo pipefail "$work/recipe.sh") \
  >"$work/recipe.out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the recipe ended with $status: $(cat "$work/recipe.out")"

# What the check said (sshd's answer for the account among it): all well,
# but for a system log that this machine may not run.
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

# A sub-menu, as "Writing entries by hand" shows one, and a command that
# takes its time.
"$korva" --init --blank "$menu/network" >/dev/null
"$korva" --set A 'Routes' 'ip route' "$menu/network"
"$korva" --set E 'Network tools' '../bin/korva network' "$menu"
"$korva" --set F 'A long wait' 'sleep 600' "$menu"
chmod 644 "$menu"/[A-J] "$menu"/network/*

# The operator logs in.
start_program "login -f $account"
wait_for_menu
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
wait_for_menu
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
# says the shell is restricted and brings up the operator's menu, not bash,
# and not the menu of the caller's own in the directory su was run from.
password="Pw-$$-korva"
echo "$account:$password" | chpasswd
throwaway_user "$caller"
callers_menu="$work/callers"
mkdir -m 755 "$callers_menu"
"$korva" --init --blank "$callers_menu" >/dev/null
"$korva" --set A 'The way out' 'bash' "$callers_menu"
chmod 644 "$callers_menu"/*
chown -R "$caller:$caller" "$callers_menu"
# (su's words go to a file: the menu clears the screen.)
start_program "setpriv --reuid=$caller --regid=$caller --init-groups su -s /bin/bash $account 2>$work/su.err" \
  "cd $callers_menu"
wait_until 30 grep -q "Password:" "$work/su.err" || fail "su asked for no password"
send_keys "$password" Enter
wait_for_menu
shows "Free space on the disks" ||
  note_failure "su without - opened the menu of the directory it was run from"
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

# --- A second operator, and the two keys, as the README adds them.
readme_block "second operator" >"$work/second.txt"
[ -s "$work/second.txt" ] || fail "no second operator between its markers in README.md"
as_script "$work/second.txt" >"$work/second.sh"
mkdir -m 700 "$work/keys"
for name in "$account" "$second"; do
  ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$work/keys/$name"
done
status=0
(cd "$work/keys" && umask 077 && PATH="$work/bin:$PATH" bash -euo pipefail "$work/second.sh") \
  >"$work/second.out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second operator's lines ended with $status: $(cat "$work/second.out")"
status=0
"$korva" --check --user "$second" "$menu" >"$work/check.out" 2>&1 || status=$?
while IFS= read -r line; do
  case $line in
    *"no system log daemon listens"*) ;;
    *"meets the menu as it should"*) ;;
    *) note_failure "the second operator's check found: $line" ;;
  esac
done <"$work/check.out"
# Without the recipe's Match block, the check names what it closes.
mv /etc/ssh/sshd_config.d/korva-operators.conf "$work/block.conf"
"$korva" --check --user "$second" "$menu" >"$work/check.out" 2>&1 || true
for text in "sshd: warning: it allows $second port forwarding" \
  "sshd: warning: it runs the ~/.ssh/rc of $second" \
  "$menu: warning: $second shares this home with $account"; do
  grep -qF "$text" "$work/check.out" ||
    note_failure "without the Match block, no '$text' in: $(cat "$work/check.out")"
done
mv "$work/block.conf" /etc/ssh/sshd_config.d/korva-operators.conf

# --- sshd on a free loopback port, with the namespace's configuration.
# port_is_free PORT: nothing answers on 127.0.0.1:PORT.
port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local port tries
  for tries in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if port_is_free "$port"; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
sshd_answers() { ! port_is_free "$port" && kill -0 "$sshd_pid" 2>/dev/null; }
for tries in 1 2 3 4 5; do
  port=$(free_port) || fail "no free loopback port"
  "$(command -v sshd)" -D -e -p "$port" -o ListenAddress=127.0.0.1 \
    -o PidFile="$work/sshd.pid" 2>>"$work/sshd.log" &
  sshd_pid=$!
  wait_until 10 sshd_answers && break
  stop_sshd
done
[ -n "$sshd_pid" ] || fail "sshd did not start: $(cat "$work/sshd.log")"

# ssh_as USER KEY ARGUMENTS...: ssh to the test's sshd as USER with KEY
# alone, nothing of the machine's own ssh configuration.
ssh_as() {
  local user=$1 key=$2
  shift 2
  ssh -F /dev/null -i "$work/keys/$key" -o IdentitiesOnly=yes \
    -o BatchMode=yes -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -p "$port" "$user@127.0.0.1" "$@"
}

# Each operator with their own key lands in the menu as themselves.
for name in "$account" "$second"; do
  fail_context="ssh as $name"
  start_program "ssh -F /dev/null -o SendEnv=LANG -i $work/keys/$name -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -p $port -t $name@127.0.0.1"
  wait_for_menu
  wait_for "Free space on the disks"
  pgrep -u "$name" -x korva-menu >/dev/null ||
    note_failure "the menu on the screen is not $name's: $(ps -o user=,args= -C korva-menu)"
  send_keys F7
  wait_for_exit
  [ "$status" = 0 ] || note_failure "ssh ended with $status after F7, not 0"
done
fail_context=""

# One operator's key is no key for the other.
status=0
out=$(ssh_as "$second" "$account" true </dev/null 2>&1) || status=$?
[ "$status" = 255 ] && [[ $out == *"Permission denied"* ]] ||
  note_failure "$account's key as $second gave $status: $out"

# A command is refused: nothing runs but the menu.
status=0
out=$(ssh_as "$account" "$account" 'echo SHELL-REACHED' </dev/null 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out != *SHELL-REACHED* ]] ||
  note_failure "ssh with a command gave $status: $out"

# Forwarding is refused: -W gets no channel, and what -N -L forwards finds
# the other end closed (sshd's own banner never comes through).
status=0
out=$(ssh_as "$account" "$account" -W "127.0.0.1:$port" </dev/null 2>&1) || status=$?
[ "$status" = 255 ] && [[ $out == *"stdio forwarding failed"* ]] ||
  note_failure "ssh -W gave $status: $out"
local_port=$(free_port) || fail "no free loopback port"
ssh_as "$account" "$account" -N -L "$local_port:127.0.0.1:$port" \
  </dev/null >"$work/forward.out" 2>&1 &
forward_pid=$!
forwards() { ! port_is_free "$local_port"; }
wait_until 20 forwards || fail "ssh -N -L did not listen: $(cat "$work/forward.out")"
banner=$(timeout 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$local_port; head -c 7 <&3" 2>&1 || true)
[[ $banner != SSH-2.0* ]] || note_failure "ssh -N -L forwarded to sshd: $banner"
wait_until 10 grep -q "administratively prohibited" "$work/forward.out" ||
  note_failure "ssh -N -L was not refused: $(cat "$work/forward.out")"
kill "$forward_pid" 2>/dev/null || true
wait "$forward_pid" 2>/dev/null || true

# The client killed while a command runs: sshd hangs the terminal up, and
# the log still gets the run's end line, and the logout.
fail_context="the client killed"
start_program "ssh -F /dev/null -o SendEnv=LANG -i $work/keys/$account -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -p $port -t $account@127.0.0.1"
wait_for_menu
wait_for "A long wait"
for row in B C D E F; do
  press Down "$row ►"
done
press F1 "Execute A long wait"
send_keys y
running() { pgrep -u "$account" -x sleep >/dev/null; }
wait_until 30 running || fail "entry F's command did not start"
client=$(pgrep -P "$(tm display-message -p -t "$pane" '#{pane_pid}')" -x ssh) ||
  fail "no ssh client in the pane"
kill -KILL "$client"
stopped() { ! running; }
wait_until 30 stopped || note_failure "entry F's command still runs after the client went"
ended() { grep -q "korva\[[0-9]*\]: \?end user=\"$account\".* entry=F " "$audit_file"; }
wait_until 30 ended ||
  note_failure "no end line for entry F after the client went: $(grep korva "$audit_file")"
grep "korva\[[0-9]*\]: \?end user=\"$account\".* entry=F " "$audit_file" |
  grep -q 'status=129 signal=HUP' ||
  note_failure "the end line does not say what ended it: $(grep korva "$audit_file")"
grep -qE "korva\[[0-9]+\]: ?login user=\"$account\".* from=\"127\.0\.0\.1 " "$audit_file" ||
  note_failure "no login line from 127.0.0.1: $(grep korva "$audit_file")"
fail_context=""

harness_end
