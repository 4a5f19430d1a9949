#!/usr/bin/env bash
# The audit log against a real system log daemon: rsyslogd with a
# configuration of its own, its socket at /dev/log, where syslog(3) sends,
# all in a private mount namespace with a /dev of its own, so that the
# machine's log is never touched. The tmux server starts inside it too. A
# menu locked for its user (nobody) leaves a start and an end line for F1
# "y", with the user, the letter, the command and the status; log = no
# leaves none; with no daemon the menu runs all the same. The same whether
# or not the machine runs a log daemon of its own: the machine's /dev/log is
# left out of the test's /dev (.ci/run runs the test both ways).
# Usage: bash audit_log_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"

if [ -z "${KORVA_AUDIT_NAMESPACE:-}" ]; then
  skip_unless_root audit_log_test "a mount namespace, the user nobody"
  needs_tool audit_log_test rsyslogd rsyslog
  exec unshare --mount --propagation private \
    env KORVA_AUDIT_NAMESPACE=1 bash "$0" "$@"
fi

harness_start audit_log_test "$@"

# --- A /dev of this namespace's own, without the machine's log socket.
own_dev korva-audit-dev

# --- The daemon: authpriv to a file of the test's own, nothing else.
audit_conf

# --- A system menu that the user nobody cannot write: locked for them.
shared_programs
private_place
menu="$work/system"
"$korva" --init --blank "$menu" >/dev/null 2>&1 || "$korva" --init "$menu" >/dev/null
rm -f "$menu/korva.conf"
entry_file "$menu/A" "Show a mark" "echo MARK-A"
entry_file "$menu/B" "Fail with three" "sh fail-3 && exit 0"
printf 'echo MARK-B; read x; exit 3\n' >"$menu/fail-3"
chmod -R go-w "$menu"

# back_at_menu: the menu has started again, so the mark is gone.
back_at_menu() { ! shows_pattern '^MARK-B' && menu_shown; }

# run_entry_b: starts the menu as nobody, runs B with F1 "y", leaves with F7.
run_entry_b() {
  start_program "$as_nobody $korva $menu"
  wait_for_menu
  send_keys Down
  wait_for "B ►"
  send_keys F1
  wait_for "Execute Fail with three"
  send_keys y
  wait_until 30 shows_pattern '^MARK-B' || fail "B's command did not run"
  send_keys Enter
  wait_until 30 back_at_menu || fail "the menu did not come back"
  send_keys F7
  wait_for "Thank you for using  QEV  Tamberlin Menu"
  wait_for_exit
  [ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"
}

# audit_lines: the lines korva left in the daemon's file.
audit_lines() { grep -F ' korva[' "$audit_file" 2>/dev/null || true; }

fail_context="locked menu, log on by default"
start_audit_daemon
run_entry_b
wait_until 10 test "$(audit_lines | wc -l)" -ge 2 ||
  fail "the log holds $(audit_lines | wc -l) lines of korva's, not 2: $(cat "$audit_file" 2>/dev/null)"
lines=$(audit_lines)
[ "$(printf '%s\n' "$lines" | wc -l)" = 2 ] || fail "not two lines: $lines"
start=$(printf '%s\n' "$lines" | sed -n 1p)
end=$(printf '%s\n' "$lines" | sed -n 2p)
tty_pattern='tty="/dev/pts/[0-9]+"'
[[ $start =~ ^authpriv\.info\ korva\[[0-9]+\]:\ ?start\ user=\"nobody\"\ uid=65534\ $tty_pattern\ menu=\"$menu\"\ entry=B\ command=\"sh\ fail-3\ \&\&\ exit\ 0\"$ ]] ||
  fail "the start line is not as expected: $start"
[[ $end =~ ^authpriv\.info\ korva\[[0-9]+\]:\ ?end\ user=\"nobody\"\ uid=65534\ $tty_pattern\ menu=\"$menu\"\ entry=B\ command=\"sh\ fail-3\ \&\&\ exit\ 0\"\ status=3\ seconds=[0-9]+$ ]] ||
  fail "the end line is not as expected: $end"

fail_context="log = no"
printf 'log = no\n' >"$menu/korva.conf"
chmod 644 "$menu/korva.conf"
before=$(audit_lines | wc -l)
run_entry_b
# A line sent now arrives after any that korva sent: then the count is final.
logger -u /dev/log -p authpriv.info -t korva-test "marker"
wait_until 10 grep -qF "korva-test" "$audit_file" || fail "the marker did not arrive"
[ "$(audit_lines | wc -l)" = "$before" ] ||
  fail "log = no left lines: $(audit_lines | tail -n 2)"
rm "$menu/korva.conf"

fail_context="no daemon"
stop_audit_daemon
rm -f /dev/log
run_entry_b
# Killed, with its socket left behind.
start_audit_daemon
kill -KILL "$audit_daemon_pid"
wait "$audit_daemon_pid" 2>/dev/null || true
audit_daemon_pid=""
[ -S /dev/log ] || fail "the killed daemon left no socket behind"
run_entry_b

harness_end
