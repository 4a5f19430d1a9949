# The pieces the end-to-end scripts share: a tmux server of their own with one
# 80 x 25 UTF-8 pane at a time, a work directory, polling waits with a time
# limit, and failure reports that keep the screen and the work directory under
# BUILD_DIR/e2e-failures/NAME. Sourced, never run: it only defines functions.
# shellcheck shell=bash

# The exit status that ctest counts as a skip (SKIP_RETURN_CODE in
# tests/CMakeLists.txt), not as a failure.
harness_skip_status=77

# skip_unless_root NAME WHAT: a script that needs root throughout (to make
# users, mount namespaces, run as another user) says so and ends as skipped
# when an ordinary user runs it. Called before harness_start.
skip_unless_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: $1 needs root ($2); run as $(id -un), it does nothing"
    exit "$harness_skip_status"
  fi
}

# as_root_only WHAT: true for root. For an ordinary user it notes the part
# WHAT as skipped and is false, so the script goes on with the parts that
# need no root; harness_end then reports the script as skipped in part.
as_root_only() {
  if [ "$(id -u)" = 0 ]; then
    return 0
  fi
  echo "SKIP (part): $harness_name: $1 needs root"
  harness_skipped+=("$1")
  return 1
}

# needs_tool NAME TOOL PACKAGE: a tool the tests need (every one is in the
# README's apt-get line) ends the script with a failure that names its
# package, rather than with "command not found" somewhere later. Called
# before harness_start too. (Root finds /usr/sbin's tools on its PATH; an
# ordinary user's PATH may lack it, so that is looked in as well.)
needs_tool() {
  if ! PATH="$PATH:/usr/sbin:/sbin" command -v "$2" >/dev/null; then
    echo "FAIL: $1 needs $2, from the Debian package $3: apt-get install $3" \
      "(the README's apt-get line has every package the tests need)"
    exit 1
  fi
}

# harness_start NAME BUILD_DIR: sets build_dir (absolute), work (a fresh
# directory), keep (where a failure is kept; emptied now so that what is there
# is from this run) and pane (the session the functions below act on), and
# cleans up on exit.
harness_start() {
  harness_name=$1
  needs_tool "$1" tmux tmux
  build_dir=$(cd "${2:?usage: $0 BUILD_DIR}" && pwd) || exit 1
  work=$(mktemp -d "${TMPDIR:-/tmp}/korva-$1.XXXXXX") || exit 1
  keep="$build_dir/e2e-failures/$1"
  pane=korva
  fail_context=""
  harness_socket="korva-$$-$1"
  harness_failures=0
  harness_skipped=()
  harness_exit_hooks=()
  private_root=""
  rm -rf "$keep"
  harness_close_inherited
  trap harness_exit EXIT
}

# at_exit COMMAND: COMMAND (a script's own cleanup: its throwaway users, its
# daemons) runs when the script ends, however it ends, before the harness's
# own cleanup; the latest first. A script never sets its own EXIT trap: one
# that ran `(exit $rc)` under set -e ended there, and the tmux server and
# the work directory were left behind.
at_exit() { harness_exit_hooks=("$1" "${harness_exit_hooks[@]}"); }

# throwaway_group NAME and throwaway_user NAME [USERADD OPTIONS...]: an
# account made for this run alone (NAME holds the script's pid, so that
# parallel runs never collide), no home, /bin/sh unless the options name
# another shell. The first one made hooks their removal into at_exit: each
# user's processes are killed first (userdel refuses a user that still runs
# something), then the users go, then the groups.
harness_users=()
harness_groups=()
throwaway_user() {
  local name=$1
  shift
  remove_at_exit_user "$name"
  useradd -M -d /nonexistent -s /bin/sh "$@" "$name"
}
throwaway_group() {
  remove_at_exit_group "$1"
  groupadd "$1"
}
harness_hook_accounts() {
  if [ -z "${harness_accounts_hooked:-}" ]; then
    harness_accounts_hooked=yes
    at_exit remove_throwaway_accounts
  fi
}

# remove_at_exit_user NAME and remove_at_exit_group NAME: an account that
# the script's own steps make (a recipe's useradd), removed when the script
# ends as a throwaway one is.
remove_at_exit_user() {
  harness_hook_accounts
  harness_users+=("$1")
}
remove_at_exit_group() {
  harness_hook_accounts
  harness_groups+=("$1")
}

# shared_programs [TOOL...]: korva and korva-menu, and the tools named
# (tests/tools, from BUILD_DIR/tools), copied to $work/bin, where every user
# reaches them wherever the build tree lies: korva runs from a copy beside
# its menu program. Sets korva to the copy.
# shellcheck disable=SC2120  # the tools are for the scripts that race
shared_programs() {
  local tool
  chmod 755 "$work"
  mkdir -m 755 "$work/bin"
  cp "$build_dir/korva" "$build_dir/korva-menu" "$work/bin/"
  for tool in "$@"; do
    [ -x "$build_dir/tools/$tool" ] || fail "no $tool at $build_dir/tools/$tool"
    cp "$build_dir/tools/$tool" "$work/bin/"
  done
  # shellcheck disable=SC2034  # for the caller
  korva="$work/bin/korva"
}

# entry_file FILE DESCRIPTION COMMAND: an entry file as the menu writes it:
# each field cut or padded to 36 characters with CR LF after it, then 1Ah
# to the end of the 128-byte block.
entry_file() {
  printf '%-36.36s\r\n%-36.36s\r\n' "$2" "$3" >"$1"
  head -c 52 /dev/zero | tr '\0' '\032' >>"$1"
}

# private_place: $private_root ($work/tmp, which anyone may write, sticky),
# the TMPDIR in which the korvas that other users run make their private
# hand-off directories, and $as_nobody, the words before a command that run
# it as the user nobody with TMPDIR there. private_left lists what is left
# in it.
private_place() {
  private_root="$work/tmp"
  mkdir -m 1777 "$private_root"
  # shellcheck disable=SC2034  # for the caller
  as_nobody="env TMPDIR=$private_root XDG_RUNTIME_DIR= setpriv --reuid=nobody --regid=nogroup --clear-groups"
}
private_left() { ls -A "$private_root"; }

# nobody_menu DIRECTORY DESCRIPTION SCRIPT: a menu that the user nobody may
# read but not change: the sample menu in DIRECTORY, made by root, whose
# entry A, DESCRIPTION, runs `sh ./SCRIPT`, the script that standard input
# holds. The programs are copied where nobody reaches them
# (shared_programs) and private_place is made first.
nobody_menu() {
  [ -d "$work/bin" ] || shared_programs
  [ -n "${private_root:-}" ] || private_place
  "$work/bin/korva" --init "$1" >/dev/null
  cat >"$1/$3"
  entry_file "$1/A" "$2" "sh ./$3"
  chmod -R go-w "$1"
}

# into_closed_pipe COMMAND...: runs COMMAND with its standard output a pipe
# whose only reader has gone before it writes (a FIFO opened both ways and
# for writing, the first then closed), never a reader that may or may not
# have ended yet; COMMAND's status in piped.
into_closed_pipe() {
  local fifo="$work/closed-pipe" reader writer
  [ -p "$fifo" ] || mkfifo "$fifo"
  exec {reader}<>"$fifo" {writer}>"$fifo"
  exec {reader}<&-
  piped=0
  # shellcheck disable=SC2034  # for the caller
  "$@" >&"$writer" {writer}>&- || piped=$?
  exec {writer}>&-
}

# is_gone PID: the process has gone, or is a zombie that this machine's
# init has not reaped yet.
is_gone() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}

# own_dev TMPFS_NAME: gives the script's mount namespace (it runs under
# unshare --mount) a /dev of its own without the machine's log socket, so
# that a test's own rsyslogd makes /dev/log and syslog(3) never reaches the
# machine's. The machine's devices are bound, or for links copied, one by
# one onto a tmpfs which is then moved over /dev whole: no mount of them is
# ever left below the work directory, which the cleanup removes.
own_dev() {
  local own_dev="$work/dev" path name
  chmod 755 "$work"
  mkdir "$own_dev"
  mount -t tmpfs -o mode=755 "$1" "$own_dev"
  for path in /dev/* /dev/.[!.]*; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    name=${path##*/}
    if [ "$name" = log ]; then
      continue
    elif [ "$name" = ptmx ]; then
      # A bound ptmx would open the machine's pty instance from the wrong
      # place; the link finds the one under pts.
      ln -s pts/ptmx "$own_dev/ptmx"
    elif [ -L "$path" ]; then
      cp -a "$path" "$own_dev/$name"
    elif [ -d "$path" ]; then
      mkdir "$own_dev/$name" && mount --rbind "$path" "$own_dev/$name"
    else
      touch "$own_dev/$name" && mount --bind "$path" "$own_dev/$name"
    fi
  done
  mount --move "$own_dev" /dev
  [ ! -e /dev/log ] || fail "a /dev/log is still there in the test's own /dev"
}

# audit_conf: $work/rsyslog.conf for a test's own rsyslogd (after own_dev):
# authpriv, as facility.severity tag message, to $audit_file
# ($work/auth.log) and nothing else; no rate limit, so that no line is lost.
audit_conf() {
  audit_file="$work/auth.log"
  mkdir -m 700 "$work/spool"
  cat >"$work/rsyslog.conf" <<CONF
global(workDirectory="$work/spool")
module(load="imuxsock" SysSock.Name="/dev/log" SysSock.RateLimit.Interval="0")
template(name="plain" type="string"
         string="%syslogfacility-text%.%syslogseverity-text% %syslogtag%%msg%\n")
authpriv.* action(type="omfile" file="$audit_file" template="plain")
CONF
}

# start_audit_daemon and stop_audit_daemon: the test's own rsyslogd on
# audit_conf's configuration, its pid in audit_daemon_pid; the start waits
# for its /dev/log, and the first one hooks the stop into at_exit.
audit_daemon_pid=""
start_audit_daemon() {
  if [ -z "${harness_daemon_hooked:-}" ]; then
    harness_daemon_hooked=yes
    at_exit stop_audit_daemon
  fi
  rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslogd.pid" \
    >"$work/rsyslogd.out" 2>&1 &
  audit_daemon_pid=$!
  wait_until 20 test -S /dev/log || fail "rsyslogd made no /dev/log"
}
stop_audit_daemon() {
  if [ -n "$audit_daemon_pid" ]; then
    kill "$audit_daemon_pid" 2>/dev/null || true
    wait "$audit_daemon_pid" 2>/dev/null || true
    audit_daemon_pid=""
  fi
}

remove_throwaway_accounts() {
  local name pid
  for name in "${harness_users[@]}"; do
    if id "$name" >/dev/null 2>&1; then
      for pid in $(pgrep -u "$name"); do
        kill -KILL "$pid" 2>/dev/null || true
      done
      wait_until 10 sh -c "! pgrep -u $name >/dev/null" || true
      userdel "$name" >/dev/null 2>&1 || true
    fi
  done
  for name in "${harness_groups[@]}"; do
    groupdel "$name" 2>/dev/null || true
  done
}

# The EXIT trap: the hooks of at_exit with errexit off (a failing one stops
# no other), then harness_cleanup with the script's own exit status.
harness_exit() {
  local rc=$? hook
  set +e
  for hook in "${harness_exit_hooks[@]}"; do
    eval "$hook"
  done
  harness_cleanup "$rc"
}

# Descriptors the script inherited beyond 0 to 2 (a lock that whoever runs
# the tests holds, say) are closed, so that nothing the script starts, tmux's
# server among it, holds them after the script. 255 is bash's own, the
# script.
harness_close_inherited() {
  local fd
  for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    if [[ $fd =~ ^[0-9]+$ ]] && ((fd > 2 && fd != 255)); then
      eval "exec $fd>&-" 2>/dev/null || true
    fi
  done
}

# tmux on the script's own server, without the user's configuration.
tm() { tmux -L "$harness_socket" -f /dev/null "$@"; }

# open_pane [NEW-SESSION OPTION...] COMMAND: the session $pane, 80 x 25, with
# a UTF-8 client, running COMMAND. A server that close_panes has just told to
# end may still take the call and then go ("server exited unexpectedly"): on a
# loaded machine that happens, and a new server then answers the next try.
open_pane() {
  local tries=0 error
  until error=$(LANG=C.UTF-8 tm -u new-session -d -x 80 -y 25 -s "$pane" "$@" 2>&1); do
    if ((++tries >= 10)) || tm has-session -t "$pane" 2>/dev/null; then
      echo "$error" >&2
      return 1
    fi
    sleep 0.1
  done
}

close_panes() { tm kill-server >/dev/null 2>&1 || true; }

send_keys() { tm send-keys -t "$pane" "$@"; }

# capture [CAPTURE-PANE OPTION...]: the pane's screen on standard output.
# shellcheck disable=SC2120  # the options are for the rare caller
capture() { tm capture-pane -p -t "$pane" "$@"; }

shows() { capture | grep -qF -- "$1"; }
shows_pattern() { capture | grep -Eq -- "$1"; }

# wait_until LIMIT COMMAND...: polls until COMMAND succeeds (status 0) or
# LIMIT seconds have passed (status 1). Quick at first, for the usual quick
# answer; slower after a second, so that a long wait does not load the machine.
wait_until() {
  local limit=$1 polls=0
  shift
  local end=$((${EPOCHREALTIME/[.,]/} + limit * 1000000))
  until "$@"; do
    ((${EPOCHREALTIME/[.,]/} < end)) || return 1
    if ((polls++ < 50)); then
      sleep 0.02
    else
      sleep 0.1
    fi
  done
}

# wait_for TEXT [LIMIT]: polls until TEXT shows, or fails after LIMIT seconds.
wait_for() {
  local limit=${2:-30}
  wait_until "$limit" shows "$1" || fail "no \"$1\" on the screen within ${limit}s"
}

# menu_shown: the menu's main screen is whole: its line of keys and the
# pointer, which the menu draws after it. wait_for_menu [LIMIT] polls until
# it is, or fails after LIMIT seconds: a key sent while the menu still
# draws is taken by the drawing's keyboard checks and lost, and a loaded
# machine may show the keys' line well before the pointer.
menu_shown() { shows "F7 - Exit" && shows_pattern '^[A-J] ►'; }
wait_for_menu() {
  local limit=${1:-30}
  wait_until "$limit" menu_shown || fail "no whole menu on the screen within ${limit}s"
}

# start_program COMMAND [BEFORE [AFTER]]: a fresh pane (the old ones are
# closed) whose shell runs BEFORE, COMMAND with LANG=C.UTF-8, notes COMMAND's
# exit code for wait_for_exit, runs AFTER and stays, so that the screen can be
# read. The shell catches Ctrl-C: a caught signal is reset for COMMAND, an
# ignored one would not be.
start_program() {
  close_panes
  rm -f "$work/status"
  local run="env LANG=C.UTF-8 LC_ALL=C.UTF-8 $1; echo \$? >$work/status"
  open_pane "trap : INT QUIT; ${2:+$2; }$run; ${3:+$3; }exec sleep 3600"
}

# wait_for_exit [LIMIT]: polls until start_program's COMMAND has ended and
# sets `status` to its exit code. (The code comes from the pane's shell: tmux
# itself sometimes leaves a pane that has ended unreaped, without a status.)
# shellcheck disable=SC2120  # the limit is for the rare caller
wait_for_exit() {
  local limit=${1:-30}
  wait_until "$limit" test -s "$work/status" ||
    fail "the program in the pane did not end within ${limit}s"
  # shellcheck disable=SC2034  # for the caller
  status=$(cat "$work/status")
}

# fail MESSAGE: reports MESSAGE with the screen (kept) and ends the script.
fail() {
  harness_report show "$*"
  exit 1
}

# fail_screen EXPECTED MESSAGE: fail, with a diff of the EXPECTED screen
# against the captured one.
fail_screen() {
  harness_report show "$2" "$1"
  exit 1
}

# note_failure MESSAGE: reports MESSAGE and goes on; harness_end then fails.
# Only the first failure's screen is shown; each one is kept.
note_failure() {
  if ((harness_failures == 0)); then
    harness_report show "$*"
  else
    harness_report keep "$*"
  fi
}

# The last line of every script: passes unless note_failure was called;
# with parts left out by as_root_only (and no failure), it is a skip that
# names them.
harness_end() {
  if ((harness_failures > 0)); then
    echo "FAILED: $harness_name ($harness_failures failures)"
    exit 1
  fi
  if ((${#harness_skipped[@]} > 0)); then
    local part
    echo "SKIP: $harness_name passed, but these parts need root and did not run:"
    for part in "${harness_skipped[@]}"; do
      echo "  - $part"
    done
    exit "$harness_skip_status"
  fi
  echo "PASS: $harness_name"
}

# harness_report show|keep MESSAGE [EXPECTED]: prints MESSAGE (prefixed with
# fail_context when set), keeps the screen and, with show, prints it.
harness_report() {
  harness_failures=$((harness_failures + 1))
  local screen="$keep/screen.txt"
  if ((harness_failures > 1)); then
    screen="$keep/screen.$harness_failures.txt"
  fi
  echo "FAIL${fail_context:+ ($fail_context)}: $2"
  mkdir -p "$keep"
  if ! capture >"$screen" 2>/dev/null; then
    rm -f "$screen"
    echo "(no screen: pane $pane is gone)"
    return 0
  fi
  if [ -n "${3+set}" ]; then
    echo "--- expected screen / +++ captured screen:"
    diff <(printf '%s\n' "$3") "$screen" || true
  fi
  if [ "$1" = show ]; then
    echo "--- screen (kept in $screen):"
    cat "$screen"
  else
    echo "(screen kept in $screen)"
  fi
}

# harness_cleanup [STATUS]: on exit (harness_exit calls it), ends the server
# and removes the work directory, or after a failure (or an unforeseen
# error; STATUS, else $?, not 0) moves it beside the kept screen.
harness_cleanup() {
  local rc=${1:-$?}
  if ((rc == harness_skip_status && harness_failures == 0)); then
    rc=0
  fi
  if ((rc != 0 && harness_failures == 0)); then
    harness_report show "the script ended with status $rc"
  fi
  close_panes
  # The server may leave its socket behind.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$harness_socket"
  # --one-file-system: never into a mount a test made below its work
  # directory (a bind of something outside it would be emptied too).
  if ((rc == 0)); then
    rm -rf --one-file-system "$work"
  elif mkdir -p "$keep" && mv "$work" "$keep/work" 2>/dev/null; then
    echo "work directory kept in $keep/work"
  else
    echo "work directory kept in $work"
  fi
}
