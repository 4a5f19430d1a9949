#!/usr/bin/env bash
# The signals of a crash (ABRT, SEGV, BUS, FPE, ILL, TRAP, SYS), sent to
# korva from another process, for an ordinary user on a read-only menu:
# while the menu is up, at the help's pause, and while a command runs. Each time no private
# hand-off directory, no menu and no command is left running, the terminal's
# modes are as before korva started, and korva ends by that signal (the
# status the shell gives, 128 + its number). The same signals sent to the
# menu program, under korva and on its own: its raw terminal is given back.
# Usage: bash crash_signals_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start crash_signals_test "$@"

marks="$work/marks"
system_menu="$work/system"
# Entry A notes its process id and waits.
nobody_menu "$system_menu" "Wait for ever" wait <<SCRIPT
echo \$\$ >$marks/command
printf 'RAN-%s\\n' A
while :; do sleep 1 & wait \$!; done
SCRIPT
mkdir -m 1777 "$marks"

# No core file from the signals sent: the shell's limit is 0.
# A second argument runs before the shell's second look at the modes.
start_korva() {
  start_program "$1" "ulimit -c 0; stty -g >$work/before" \
    "${2:+$2; }stty -g >$work/after"
}

# The modes after equal the modes before, once the shell has looked again.
check_modes() {
  wait_until 30 test -s "$work/after" ||
    fail "the shell's second look at the modes did not happen within 30s"
  [ "$(cat "$work/before")" = "$(cat "$work/after")" ] ||
    note_failure "the terminal's modes differ after korva: $(cat "$work/before") then $(cat "$work/after")"
}

crash_signals=(ABRT SEGV BUS FPE ILL TRAP SYS)
# The sanitizers' runtime keeps SEGV, BUS and FPE for its own report, and
# ends the program with status 1 instead.
if grep -qx "KORVA_SANITIZE:BOOL=ON" "$build_dir/CMakeCache.txt" 2>/dev/null; then
  echo "SEGV, BUS and FPE not sent: sanitizer build"
  crash_signals=(ABRT ILL TRAP SYS)
fi
# The user nobody needs root to become; an ordinary user's run leaves out
# those parts and still sends the signals to the menu program alone.
nobody_places=()
if as_root_only "the crash signals to korva for the user nobody on a read-only menu"; then
  nobody_places=(menu pause command "menu program")
fi
for signal in "${crash_signals[@]}"; do
  number=$(kill -l "$signal")
  for place in "${nobody_places[@]}"; do
    fail_context="$signal at the $place"
    rm -f "$marks/command" "$work/before" "$work/after"
    start_korva "$as_nobody $work/bin/korva $system_menu"
    wait_for_menu
    if [ "$place" = pause ]; then
      # korva holds the terminal raw itself while it waits for the key.
      send_keys F5
      wait_for "Press any key to continue"
    elif [ "$place" = command ]; then
      send_keys F1
      wait_for "Execute Wait for ever"
      send_keys y
      wait_for "RAN-A"
    fi
    pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
    korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
    menu_pid=$(pgrep -P "$korva_pid" -x korva-menu || true)
    [ -n "$(private_left)" ] || fail "korva made no private directory"
    if [ "$place" = "menu program" ]; then
      [ -n "$menu_pid" ] || fail "no menu program"
      kill -"$signal" "$menu_pid"
    else
      kill -"$signal" "$korva_pid"
    fi
    wait_for_exit
    [ "$status" = $((128 + number)) ] ||
      note_failure "korva ended with $status, not $((128 + number))"
    check_modes
    [ -z "$(private_left)" ] ||
      note_failure "a private directory is left: $(private_left)"
    rm -rf "${private_root:?}"/*
    if [ -n "$menu_pid" ]; then
      wait_until 30 is_gone "$menu_pid" || note_failure "the menu is left running"
    fi
    if [ "$place" = command ]; then
      wait_until 30 is_gone "$(cat "$marks/command")" ||
        note_failure "the command is left running"
    fi
  done
  # The menu program on its own, in raw mode when the signal comes.
  fail_context="$signal to the menu program alone"
  rm -f "$work/before" "$work/after"
  start_korva "sh -c 'cd $system_menu && exec $work/bin/korva-menu'"
  wait_for_menu
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  menu_pid=$(pgrep -P "$pane_shell" -x korva-menu) || fail "no menu program"
  kill -"$signal" "$menu_pid"
  wait_for_exit
  [ "$status" = $((128 + number)) ] ||
    note_failure "the menu ended with $status, not $((128 + number))"
  check_modes
done

# --- korva killed outright: the menu does not outlive it --------------------
if as_root_only "korva killed outright, for the user nobody"; then
  fail_context="KILL at the menu"
  # The shell looks again once the menu, which gives the modes back as it
  # ends by its parent's death, has gone: korva itself can do nothing.
  start_korva "$as_nobody $work/bin/korva $system_menu" \
    "while pgrep -s 0 -x korva-menu >/dev/null; do :; done"
  wait_for_menu
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
  menu_pid=$(pgrep -P "$korva_pid" -x korva-menu) || fail "no menu program"
  kill -KILL "$korva_pid"
  wait_for_exit
  [ "$status" = 137 ] || note_failure "korva ended with $status, not 137"
  wait_until 30 is_gone "$menu_pid" || note_failure "the menu outlives korva"
  check_modes
  rm -rf "${private_root:?}"/*
fi
harness_end
