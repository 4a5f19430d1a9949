#!/usr/bin/env bash
# Every start line of the audit log has its end line, whatever ends the
# session, read from a real rsyslogd in a mount namespace of the test's own
# with a /dev of its own (as audit_log_test.sh builds them), so that the
# machine's log is never touched and a daemon of the machine's does not
# matter. As the user nobody, in a menu of root's (locked for nobody):
# SIGTERM to korva while a command runs; the terminal hung up under a login
# korva (its SSH client named in the login and logout lines), with a command
# that dies of the hang-up and one that ignores it and writes to the gone
# terminal, and under nohup; a refused run, logged and shown in the menu; walking away at the
# Run question; sub-menus two deep without settings of their own, locked,
# logged and left after their parent's idle time, which ends the whole
# login at once; and a log socket that takes nothing, which holds F1 no
# longer than korva's bound and draws a warning.
# Usage: bash audit_log_ends_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"

if [ -z "${KORVA_AUDIT_NAMESPACE:-}" ]; then
  skip_unless_root audit_log_ends_test "a mount namespace, the user nobody"
  if ! command -v rsyslogd >/dev/null; then
    echo "FAIL: audit_log_ends_test needs rsyslogd, from the package rsyslog" \
      "(apt-get install rsyslog; the README's apt-get line has it)" >&2
    exit 1
  fi
  exec unshare --mount --propagation private \
    env KORVA_AUDIT_NAMESPACE=1 bash "$0" "$@"
fi

harness_start audit_log_ends_test "$@"

# --- A /dev of this namespace's own, without the machine's log socket.
own_dev korva-audit-dev

# --- The daemon: authpriv to a file of the test's own, nothing else.
audit_conf
# The stalled log socket's program (below), ended with the daemon.
stall_pid=""
stop_daemon() {
  stop_audit_daemon
  if [ -n "$stall_pid" ]; then
    kill "$stall_pid" 2>/dev/null || true
    wait "$stall_pid" 2>/dev/null || true
    stall_pid=""
  fi
}
at_exit stop_daemon

# --- A menu of root's, locked for nobody and logged, with an idle time; a
# sub-menu in it that nobody may write, and one in that of root's, neither
# with settings of its own.
shared_programs
private_place
menu="$work/system"
"$korva" --init --blank "$menu" >/dev/null 2>&1 || "$korva" --init "$menu" >/dev/null
rm -f "$menu/korva.conf"
entry_file "$menu/A" "Wait a minute" "echo MARK-A; sleep 60"
# The menu comes back at once over what a command shows: what ran is noted
# in a file (B then waits a little, so that what korva says before it can be
# read).
ran="$private_root/ran"
entry_file "$menu/B" "Note B" "echo B >>../tmp/ran; sleep 2"
entry_file "$menu/C" "The sub-menu" "korva sub"
entry_file "$menu/D" "Outlive a hang-up" "trap '' HUP; sh outlive"
printf 'echo MARK-D; sleep 2; echo after\n' >"$menu/outlive"
printf 'log = yes\nidle-logout = 3\n' >"$menu/korva.conf"
sub="$menu/sub"
"$korva" --init --blank "$sub" >/dev/null
rm -f "$sub/korva.conf"
entry_file "$sub/A" "Note the sub-menu's run" "echo SUB >>../../tmp/ran"
entry_file "$sub/B" "The deeper menu" "korva deeper"
deeper="$sub/deeper"
"$korva" --init --blank "$deeper" >/dev/null
rm -f "$deeper/korva.conf"
entry_file "$deeper/A" "Nothing to do down here" "true"
chmod -R go-w "$menu"
chown -R nobody:nogroup "$sub"
chown -R root:root "$deeper"
as_nobody="env PATH=$work/bin:$PATH TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=nobody --regid=nogroup --clear-groups"

# audit_lines: the lines korva left in the daemon's file.
audit_lines() { grep -F ' korva[' "$audit_file" 2>/dev/null || true; }
# lines_after N: korva's lines after the first N.
lines_after() { audit_lines | tail -n +"$(($1 + 1))"; }
# settle: a line sent now arrives after any that korva sent.
settle() {
  logger -u /dev/log -p authpriv.info -t korva-test "marker $1"
  wait_until 10 grep -qF "marker $1" "$audit_file" || fail "the marker did not arrive"
}
# has_line N PATTERN: a line of korva's after the first N matches PATTERN.
has_line() { lines_after "$1" | grep -Eq -- "$2"; }
# has_run WORD: the file of what ran holds WORD.
has_run() { grep -qx -- "$1" "$ran" 2>/dev/null; }
# korva_pid: the korva that the pane's shell started.
korva_pid() {
  local shell_pid
  shell_pid=$(tm display-message -p -t "$pane" '#{pane_pid}')
  pgrep -P "$shell_pid" -x korva | head -n 1
}

start_audit_daemon

# --- SIGTERM while a command runs: the command is told too, and the end
# line says that korva got it.
fail_context="SIGTERM during a command"
before=$(audit_lines | wc -l)
start_program "$as_nobody $korva $menu"
wait_for_menu
send_keys F1
wait_for "Execute Wait a minute"
send_keys y
wait_until 30 shows_pattern '^MARK-A' || fail "A's command did not run"
pid=$(korva_pid)
[ -n "$pid" ] || fail "no korva under the pane's shell"
kill -TERM "$pid"
wait_for_exit
[ "$status" = 143 ] || fail "korva ended with $status after SIGTERM, not 143"
settle term
has_line "$before" '\]: ?start user="nobody" .* entry=A command="echo MARK-A; sleep 60"$' ||
  fail "no start line: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* entry=A command="echo MARK-A; sleep 60" status=143 signal=TERM seconds=[0-9]+ reason="korva got SIGTERM"$' ||
  fail "no end line that names SIGTERM: $(lines_after "$before")"

# --- The terminal hangs up under a login korva (as when an SSH client is
# killed): korva leads the terminal's session, as under sshd, and the
# kernel tells it by SIGHUP; the command dies of the hang-up, or ignores it
# and writes to the gone terminal. Each start line has its end line, and
# the logout line follows.
hang_up_during() { # LETTER DESCRIPTION MARK
  close_panes
  open_pane "exec env LANG=C.UTF-8 SSH_CONNECTION='192.0.2.7 52114 192.0.2.1 22' $as_nobody bash -c 'exec -a -korva \"\$0\" \"\$@\"' $korva $menu"
  wait_for_menu
  local down
  for ((down = 0; down < $1; down++)); do
    # One at a time: a key typed while the pointer moves is lost.
    send_keys Down
    wait_for "$(printf '%s' ABCDEFGHIJ | cut -c $((down + 2))) ►"
  done
  send_keys F1
  wait_for "Execute $2"
  send_keys y
  wait_until 30 shows_pattern "^$3" || fail "the command did not run"
  close_panes
}
fail_context="hang-up during a command"
before=$(audit_lines | wc -l)
hang_up_during 0 "Wait a minute" MARK-A
wait_until 20 has_line "$before" '\]: ?logout ' ||
  fail "no logout line after the hang-up: $(lines_after "$before")"
has_line "$before" '\]: ?login user="nobody" uid=65534 tty="/dev/pts/[0-9]+" menu="'"$menu"'" from="192\.0\.2\.7 port 52114"$' ||
  fail "no login line naming the SSH client: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* entry=A command="echo MARK-A; sleep 60" status=129 signal=HUP seconds=[0-9]+ reason="korva got SIGHUP"$' ||
  fail "no end line of the hung-up command: $(lines_after "$before")"
has_line "$before" '\]: ?logout user="nobody" .* from="192\.0\.2\.7 port 52114" seconds=[0-9]+ reason="korva got SIGHUP"$' ||
  fail "the logout line does not say why: $(lines_after "$before")"

fail_context="hang-up during a command that ignores it"
before=$(audit_lines | wc -l)
hang_up_during 3 "Outlive a hang-up" MARK-D
wait_until 20 has_line "$before" '\]: ?logout ' ||
  fail "no logout line after the hang-up: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* entry=D command="trap '"''"' HUP; sh outlive" status=[0-9]+ seconds=[2-9] reason="korva got SIGHUP"$' ||
  fail "no end line of the command that outlived the hang-up: $(lines_after "$before")"

# Started with hang-ups ignored (under nohup), korva and its command keep
# them ignored: the command goes on writing to the gone terminal, which
# fails; korva logs its end when it ends, then cannot start the menu there
# again, and leaves.
fail_context="terminal gone under nohup"
before=$(audit_lines | wc -l)
close_panes
open_pane "exec env LANG=C.UTF-8 $as_nobody bash -c 'trap \"\" HUP; exec -a -korva \"\$0\" \"\$@\"' $korva $menu"
wait_for_menu
for letter in B C D; do
  send_keys Down
  wait_for "$letter ►"
done
send_keys F1
wait_for "Execute Outlive a hang-up"
send_keys y
wait_until 30 shows_pattern "^MARK-D" || fail "the command did not run"
close_panes
wait_until 20 has_line "$before" '\]: ?logout ' ||
  fail "no logout line after the terminal went: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* entry=D command="trap '"''"' HUP; sh outlive" status=[0-9]+ seconds=[2-9]$' ||
  fail "no end line of the command that outlived its terminal: $(lines_after "$before")"

# --- A refused run: entry B is rewritten while the menu shows it. Nothing
# runs; the menu comes back and says so until the next key; the log has it.
fail_context="refused run"
before=$(audit_lines | wc -l)
start_program "$as_nobody $korva $menu"
wait_for_menu
send_keys Down
wait_for "B ►"
entry_file "$menu/B" "Show a mark" "echo CHANGED-B"
send_keys F1
wait_for "Execute Note B"
send_keys y
wait_for "Entry B changed while shown; nothing was run"
shows_pattern '^CHANGED-B' && fail "the changed entry ran"
# A function key acts at once: the notice goes, and F7 leaves.
send_keys F7
wait_for "Thank you for using  QEV  Tamberlin Menu" 10
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"
settle refused
has_line "$before" '\]: ?refused user="nobody" .* entry=B command="echo CHANGED-B" reason="entry B changed while the menu was shown"$' ||
  fail "no refused line: $(lines_after "$before")"
has_line "$before" '\]: ?start ' && fail "a start line for the refused run: $(lines_after "$before")"
entry_file "$menu/B" "Note B" "echo B >>../tmp/ran; sleep 2"

# --- Walking away at the Run question: no, and the menu leaves as F7 does.
fail_context="idle at the Run question"
before=$(audit_lines | wc -l)
start_program "$as_nobody $korva $menu"
wait_for_menu
send_keys Down
wait_for "B ►"
send_keys F1
wait_for "Execute Note B"
wait_for "Thank you for using  QEV  Tamberlin Menu" 20
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status after the idle time, not 0"
settle question
has_line "$before" '\]: ?start ' && fail "the entry ran: $(lines_after "$before")"

# --- Sub-menus without settings of their own, one in a directory its user
# may write and one in that of root's: locked and logged as their parent
# is, and left after the parent's idle time. Left so, the deepest ends the
# whole login at once, as the parent alone would have: no menu comes back
# (each level says its farewell, after the deepest cleared the screen), and
# each level's end line and the logout say idle.
fail_context="sub-menus"
before=$(audit_lines | wc -l)
# at_rest: a menu waits at its table, no Run question below it.
at_rest() { menu_shown && ! shows_pattern '^ +Execute '; }
farewell="Thank you for using  QEV  Tamberlin Menu"
start_program "$as_nobody bash -c 'exec -a -korva \"\$0\" \"\$@\"' $korva $menu"
wait_for_menu
send_keys Down
wait_for "B ►"
send_keys Down
wait_for "C ►"
send_keys F1
wait_for "Execute The sub-menu"
send_keys y
wait_for "Note the sub-menu's run"
send_keys F3
wait_for "This menu cannot be changed"
send_keys F1
wait_for "Execute Note the sub-menu's run"
send_keys y
wait_until 30 has_run SUB || fail "the sub-menu's entry did not run"
wait_until 20 at_rest || fail "the sub-menu did not come back after its entry"
send_keys Down
wait_for "B ►"
send_keys F1
wait_for "Execute The deeper menu"
send_keys y
wait_for "Nothing to do down here"
# Left alone, the deepest menu leaves, and the two above it with it.
wait_for_exit 20
[ "$status" = 0 ] || fail "korva ended with $status, not 0"
farewells=$(capture | grep -cxF "$farewell" || true)
[ "$farewells" = 3 ] ||
  fail "$farewells farewell lines after the deepest menu's, not one a level: a menu came back"
settle sub
has_line "$before" '\]: ?start user="nobody" .* menu="'"$sub"'" entry=A command="echo SUB >>\.\./\.\./tmp/ran"$' ||
  fail "the sub-menu's run was not logged: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* menu="'"$sub"'" entry=B command="korva deeper" status=200 seconds=[0-9]+ reason="idle"$' ||
  fail "the deeper menu's end does not say idle: $(lines_after "$before")"
has_line "$before" '\]: ?end user="nobody" .* menu="'"$menu"'" entry=C command="korva sub" status=200 seconds=[0-9]+ reason="idle"$' ||
  fail "the sub-menu's end does not say idle: $(lines_after "$before")"
has_line "$before" '\]: ?logout user="nobody" .* menu="'"$menu"'" seconds=[0-9]+ reason="idle"$' ||
  fail "the logout does not say idle: $(lines_after "$before")"
[ "$(lines_after "$before" | grep -Ec '\]: ?logout ')" = 1 ] ||
  fail "not one logout line: $(lines_after "$before")"

# --- A log socket that takes nothing (a datagram socket nobody reads,
# filled): F1 waits for each line at most korva's bound (2 s), says on the
# terminal that the line was dropped, and runs the command. The socket
# stalls only while korva's pane is open: tmux's utmp helper logs through
# syslog(3) too, and would hang on it at the pane's start and end.
stall_log() {
  rm -f /dev/log
  "$build_dir/tools/stalled_log_socket" /dev/log >"$work/stall.out" &
  stall_pid=$!
  wait_until 20 grep -qsx full "$work/stall.out" || fail "the stalled socket did not fill"
}
end_stall() {
  stop_daemon
  rm -f /dev/log
}
fail_context="stalled log"
stop_daemon
start_program "$as_nobody $korva $menu"
wait_for_menu
stall_log
send_keys Down
wait_for "B ►"
send_keys F1
wait_for "Execute Note B"
send_keys y
# Without the bound this never happens: nothing ever reads the socket.
wait_until 20 has_run B || fail "the command did not run while the log stalled"
# The warning wraps at the 80th column.
wait_for "korva: warning: the system log took no line for 2 seconds; the audit log's st"
wait_for_menu 20
send_keys F7
wait_for_exit 20
[ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"
end_stall

# SIGTERM while a line waits ends korva at once, before the command starts.
fail_context="SIGTERM while the log stalls"
start_program "$as_nobody $korva $menu"
wait_for_menu
stall_log
send_keys F1
wait_for "Execute Wait a minute"
send_keys y
pid=$(korva_pid)
kill -TERM "$pid"
wait_for_exit 20
[ "$status" = 143 ] || fail "korva ended with $status after SIGTERM, not 143"
shows_pattern '^MARK-A' && fail "the command ran after SIGTERM"
end_stall

harness_end
