#!/usr/bin/env bash
# korva sent SIGTERM, SIGHUP or SIGINT from another process, while the menu
# waits for a key and while PAUSE waits: the menu is told and ends (no menu
# left running on the terminal), the terminal's modes are as before korva
# started, and korva ends by the signal. Then every signal that ends a
# process by default, at the menu and during a command, for an ordinary user
# on a read-only menu: the command gets it, no private hand-off directory
# and no menu is left, and korva ends by that signal. Last, korva's standard
# error a pipe nobody reads: its line fails, and korva does not die of it;
# and a limit on open files too low for the menu: korva says so and ends
# with 1.
# Usage: bash ending_signals_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start ending_signals_test "$@"
menu="$work/menu"

# The pane's shell notes the terminal's modes before and after korva, and
# korva's status as the shell sees it (128 + the signal's number).
start_korva() {
  rm -f "$work/before" "$work/after"
  start_program "$build_dir/korva $menu" "stty -a >$work/before" "stty -a >$work/after"
}

"$build_dir/korva" --init "$menu" >/dev/null

# name | key before the signal | what then shows | signal | status | report
cases=(
  "menu-term||F7 - Exit|TERM|143|Runtime error: CONSOLE ABORT"
  "menu-hup||F7 - Exit|HUP|129|Runtime error: CONSOLE ABORT"
  "pause-term|F5|Press any key to continue|TERM|143|"
  "pause-int|F5|Press any key to continue|INT|130|"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case_name key shown signal expected_status report <<<"$row"
  fail_context=$case_name
  start_korva
  wait_for_menu
  if [ -n "$key" ]; then
    send_keys "$key"
  fi
  wait_for "$shown"
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
  menu_pid=$(pgrep -P "$korva_pid" -x korva-menu || true)
  kill -"$signal" "$korva_pid"
  wait_for_exit
  [ "$status" = "$expected_status" ] ||
    fail "korva ended with $status, not $expected_status"
  wait_until 30 test -s "$work/after" ||
    fail "the shell's second look at the modes did not happen within 30s"
  diff "$work/before" "$work/after" ||
    fail "the terminal's modes differ after korva (above: before < > after)"
  if [ -n "$menu_pid" ]; then
    wait_until 30 is_gone "$menu_pid" ||
      fail "the end of the menu did not happen within 30s"
  fi
  if [ -n "$report" ]; then
    shows "$report" || fail "no \"$report\" on the screen"
  fi
done

# --- Every ending signal, for an ordinary user on a read-only menu ----------
marks="$work/marks"
system_menu="$work/system"
ending_signals=(HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PIPE IO
  PWR STKFLT RTMIN RTMIN+1 RTMAX)
# Entry A notes each of them that reaches it, then ends (by number: dash
# knows not every name).
nobody_menu "$system_menu" "Catch a signal" catch < <(
  for signal in "${ending_signals[@]}"; do
    echo "trap 'echo $signal >>$marks/got; exit 0' $(kill -l "$signal")"
  done
  echo "printf 'RAN-%s\\n' A"
  echo 'while :; do sleep 1 & wait $!; done'
)
mkdir -m 1777 "$marks"

if as_root_only "every ending signal for the user nobody on a read-only menu"; then
  for signal in "${ending_signals[@]}"; do
    number=$(kill -l "$signal")
    for place in menu command; do
      fail_context="$signal at the $place"
      rm -f "$marks/got"
      start_program "$as_nobody $work/bin/korva $system_menu" \
        "stty -a >$work/before" "stty -a >$work/after"
      wait_for_menu
      if [ "$place" = command ]; then
        send_keys F1
        wait_for "Execute Catch a signal"
        send_keys y
        wait_for "RAN-A"
      fi
      pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
      korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
      menu_pid=$(pgrep -P "$korva_pid" -x korva-menu || true)
      [ -n "$(private_left)" ] || fail "korva made no private directory"
      kill -"$signal" "$korva_pid"
      wait_for_exit
      [ "$status" = $((128 + number)) ] ||
        note_failure "korva ended with $status, not $((128 + number))"
      wait_until 30 test -s "$work/after" ||
        fail "the shell's second look at the modes did not happen within 30s"
      diff "$work/before" "$work/after" ||
        note_failure "the terminal's modes differ after korva (before < > after)"
      [ -z "$(private_left)" ] ||
        note_failure "a private directory is left: $(private_left)"
      rm -rf "${private_root:?}"/*
      if [ -n "$menu_pid" ]; then
        wait_until 30 is_gone "$menu_pid" || note_failure "the menu is left running"
      fi
      if [ "$place" = command ]; then
        [ "$(cat "$marks/got" 2>/dev/null)" = "$signal" ] ||
          note_failure "the command got \"$(cat "$marks/got" 2>/dev/null)\", not $signal"
      fi
    done
  done
fi

# --- korva's standard error a pipe nobody reads -----------------------------
# Entry C unreadable: the menu stops, and korva's line about it meets a
# closed pipe.
if as_root_only "standard error a closed pipe, for the user nobody"; then
  fail_context="standard error a closed pipe"
  unreadable_menu="$work/unreadable"
  "$build_dir/korva" --init "$unreadable_menu" >/dev/null
  chmod 600 "$unreadable_menu/C"
  chmod -R go-w "$unreadable_menu"
  rm -f "$work/status"
  close_panes
  open_pane "{ $as_nobody $work/bin/korva $unreadable_menu; echo \$? >$work/status; } 2>&1 >/dev/tty | :; exec sleep 3600"
  wait_for_exit
  [ "$status" = 255 ] || note_failure "korva ended with $status, not 255 (the menu's stop)"
  [ -z "$(private_left)" ] ||
    note_failure "a private directory is left: $(private_left)"
fi

# --- Too few descriptors -----------------------------------------------------
if as_root_only "too few descriptors, for the user nobody"; then
  # The sanitizers' runtime opens descriptors of its own (a pipe at each check
  # of an object's type), so a sanitizer build cannot keep to these budgets.
  if grep -qx "KORVA_SANITIZE:BOOL=ON" "$build_dir/CMakeCache.txt" 2>/dev/null; then
    echo "descriptor budgets not checked: sanitizer build"
    harness_end
    exit 0
  fi
  # korva says what the system refused it, removes what it made and ends
  # with 1; it never blames an entry file.
  # limit | what korva says
  descriptor_cases=(
    "5|korva: the limit on open files (ulimit -n 5)"
    "4|korva: cannot open the directory made for the hand-off"
  )
  for row in "${descriptor_cases[@]}"; do
    IFS='|' read -r limit said <<<"$row"
    fail_context="ulimit -n $limit"
    start_program "sh -c 'ulimit -n $limit; exec $as_nobody $work/bin/korva $system_menu'"
    wait_for_exit
    [ "$status" = 1 ] || note_failure "korva ended with $status, not 1"
    shows "$said" || note_failure "korva did not say \"$said\""
    shows "stopped on" && note_failure "korva blamed an entry file"
    [ -z "$(private_left)" ] ||
      note_failure "a private directory is left: $(private_left)"
    rm -rf "${private_root:?}"/*
  done
  # Enough for the menu is enough for korva too: it holds nothing it does
  # not need (a descriptor kept from its first look at the directory would
  # leave it none to read 0Z.BAT with).
  # (A command run from a script file would need more: dash keeps the
  # script on descriptor 10 or above.)
  fail_context="ulimit -n 6"
  limits_menu="$work/limits"
  "$build_dir/korva" --init "$limits_menu" >/dev/null
  entry_file "$limits_menu/A" "Wait for a line" "printf 'RAN-%s\\n' A; read x"
  chmod -R go-w "$limits_menu"
  start_program "sh -c 'ulimit -n 6; exec $as_nobody $work/bin/korva $limits_menu'"
  wait_for_menu
  send_keys F5
  wait_for "Press any key to continue"
  send_keys x
  back_from_help() { ! shows "Press any key to continue" && menu_shown; }
  wait_until 30 back_from_help || fail "the menu did not come back"
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) || fail "no korva process"
  held_on_menu=$(ls -l "/proc/$korva_pid/fd" | grep -c -- "-> $limits_menu\$" || true)
  [ "$held_on_menu" = 1 ] ||
    note_failure "korva holds $held_on_menu descriptors on the menu directory, not 1 (its lock)"
  kill -TERM "$korva_pid"
  wait_for_exit
  [ "$status" = 143 ] || note_failure "korva ended with $status, not 143"
  [ -z "$(private_left)" ] ||
    note_failure "a private directory is left: $(private_left)"
fi

# --- The listing commands into a pipe closed early --------------------------
# Unlike the menu's run, they hold nothing: they end quietly by SIGPIPE, as
# other tools do.
for action in --list --check; do
  fail_context="$action into a closed pipe"
  into_closed_pipe "$build_dir/korva" "$action" "$system_menu" 2>"$work/said"
  [ "$piped" = 141 ] || note_failure "korva ended with $piped, not 141"
  [ ! -s "$work/said" ] || note_failure "korva said: $(cat "$work/said")"
done
harness_end
