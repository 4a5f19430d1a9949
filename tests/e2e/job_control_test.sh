#!/usr/bin/env bash
# korva's commands as jobs, from an interactive shell with job control:
# through `sh -c 'korva DIR; echo AFTER=$?'`, Ctrl-C and Ctrl-\ in a waiting
# command end only the command (the sh lives on and prints AFTER=0 after
# F7), and Ctrl-Z stops korva as a whole until fg brings the command back.
# After Ctrl-Z and bg, and after Ctrl-Z and kill %1, bash keeps the terminal
# (a typed echo answers), also once the command has ended in the background;
# fg brings back the command, or the menu. As a login shell (login -f of a
# throwaway user whose shell is korva) Ctrl-Z lets the command go on instead
# of freezing the terminal, as it does where nothing above korva has job
# control; korva started in the background says so and ends with 1.
# Usage: bash job_control_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start job_control_test "$@"

menu="$work/menu"
"$build_dir/korva" --init "$menu" >/dev/null
rm "$menu/korva.conf"  # no pause: the menu comes straight back
entry_file "$menu/A" "Wait for a line" "printf 'RAN-%s\\n' A; read x"
# Entry B runs until the file "go" appears, then takes it away.
printf '%s\n' "printf 'RAN-%s\\n' B" 'until [ -e go ]; do sleep 0.1; done' \
  'rm go' >"$menu/wait_for_go"
entry_file "$menu/B" "Wait for a file" "sh ./wait_for_go"

# back_at_menu MARK: the menu has started again, so MARK is gone.
back_at_menu() { ! shows "$1" && menu_shown; }

# run_waiting_entry: from the shell's prompt, korva below an sh, and entry A
# running and waiting for its line.
run_waiting_entry() {
  send_keys "clear; sh -c '$build_dir/korva $menu; echo AFTER=\$?'" Enter
  wait_for_menu
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
}

# leave_menu: F7, and the sh that started korva says how korva ended.
leave_menu() {
  wait_until 30 back_at_menu RAN-A || fail "the menu did not come back"
  send_keys F7
  wait_for "AFTER=0"
}

open_pane "env PS1='$ ' HISTFILE=/dev/null LANG=C.UTF-8 LC_ALL=C.UTF-8 bash --norc -i"
wait_until 30 shows_pattern "^\\$" || fail "no prompt from the shell"

fail_context="Ctrl-C"
run_waiting_entry
send_keys C-c
leave_menu

fail_context="Ctrl-\\"
run_waiting_entry
send_keys 'C-\'
leave_menu

# After fg, korva hands the terminal on to the command: its group is the
# terminal's foreground group (the command leads the group, as korva's only
# child). Until then what is typed is not the command's: a line typed ahead
# may be taken by the shell's line editor as its next command line, and a
# Ctrl-C reaches the shell, or the shell above korva, and korva.
command_has_terminal() {
  local korva_pid command_pid
  korva_pid=$(pgrep -x -s "$(tm display -p -t "$pane" '#{pane_pid}')" korva) || return 1
  command_pid=$(pgrep -P "$korva_pid") || return 1
  [ "$(ps -o tpgid= -p "$korva_pid" | tr -d ' ')" = "$command_pid" ]
}

fail_context="Ctrl-Z and fg"
run_waiting_entry
send_keys C-z
wait_for "Stopped"
send_keys "fg" Enter
wait_until 30 command_has_terminal || fail "korva did not hand the terminal on after fg"
# The command reads the line: only then does the menu come back.
send_keys "a line" Enter
leave_menu

# bash answers a typed echo: it has the terminal, and nothing of korva's
# reads or draws on it.
shell_answers() {
  send_keys "clear; echo ANSWER-$1" Enter
  wait_until 30 shows_pattern "^ANSWER-$1\$" ||
    fail "the shell did not answer (ANSWER-$1): it has lost the terminal"
}

# Continued with bg, the command reads its line and stops, and so does
# korva: the terminal stays with bash until fg, which gives it back to the
# command (Ctrl-C ends it and the menu comes back).
fail_context="Ctrl-Z, bg, fg"
run_waiting_entry
send_keys C-z
wait_for "Stopped"
send_keys "bg" Enter
shell_answers 1
send_keys "fg" Enter
wait_until 30 command_has_terminal || fail "korva did not hand the terminal on after fg"
send_keys C-c
leave_menu
shell_answers 2

# run_entry_b_in_background N: from the shell's prompt, korva below an sh,
# entry B running, stopped with Ctrl-Z and continued with bg; the shell
# answers (ANSWER-N).
run_entry_b_in_background() {
  send_keys "clear; sh -c '$build_dir/korva $menu; echo AFTER=\$?'" Enter
  wait_for_menu
  send_keys Down
  wait_for "B ► Wait for a file"
  send_keys F1
  wait_for "Execute Wait for a file"
  send_keys y
  wait_for "RAN-B"
  send_keys C-z
  wait_for "Stopped"
  send_keys "bg" Enter
  shell_answers "$1"
}

# A command that goes on in the background and ends there: korva stops
# before it takes the terminal for the menu, and shows it only after fg.
fail_context="Ctrl-Z, bg, the command ends, fg"
run_entry_b_in_background 3
touch "$menu/go"
wait_until 30 test ! -e "$menu/go" || fail "the command did not go on after bg"
shell_answers 4
send_keys "fg" Enter
wait_until 30 back_at_menu RAN-B || fail "the menu did not come back after fg"
send_keys F7
wait_for "AFTER=0"
shell_answers 5

# fg while the command still goes on in the background: the command gets
# the terminal back, so Ctrl-C ends the command alone.
fail_context="Ctrl-Z, bg, fg while the command goes on"
run_entry_b_in_background 9
send_keys "fg" Enter
wait_until 30 command_has_terminal || fail "korva did not hand the terminal on after fg"
send_keys C-c
wait_until 30 back_at_menu RAN-B || fail "Ctrl-C did not end the command alone"
send_keys F7
wait_for "AFTER=0"

# Ended while stopped: korva and its command go, the terminal stays with
# bash.
fail_context="Ctrl-Z, kill %1"
run_waiting_entry
send_keys C-z
wait_for "Stopped"
send_keys "clear; kill %1" Enter
shell_answers 6
# No korva is left in the pane's session (bash leads it).
no_korva_left() { ! pgrep -x -s "$(tm display -p -t "$pane" '#{pane_pid}')" korva >/dev/null; }
wait_until 30 no_korva_left || fail "korva's job did not end"
shell_answers 7

# ctrl_z_goes_on: from the menu, entry A runs and waits for its line; where
# nothing above korva would continue it, Ctrl-Z stops nothing: the command
# reads the line typed next and the menu comes back.
ctrl_z_goes_on() {
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
  send_keys C-z
  send_keys "a line" Enter
  wait_until 30 back_at_menu RAN-A || fail "the command did not go on after Ctrl-Z"
}

# A login shell: login waits for korva and sees no stop, so korva must not
# stop; the command simply goes on after Ctrl-Z.
if as_root_only "a login shell (login -f for a throwaway user)"; then
  fail_context="login shell"
  login_user="korvat$$l"
  shared_programs
  login_home="$work/home"
  cp -r "$menu" "$login_home"
  rm -f "$login_home/0Z.BAT"
  throwaway_user "$login_user" -d "$login_home" -s "$korva"
  chown -R "$login_user" "$login_home"
  # korva stays out of /etc/shells, as the operators' recipe leaves it:
  # login starts a shell whether or not it is listed there.
  send_keys "clear; login -f $login_user" Enter
  wait_for_menu
  ctrl_z_goes_on
  send_keys F7
  # Keys typed before the session has ended would reach korva, not the
  # shell, and be lost there (the menu drops keys typed ahead): the shell is
  # asked once login, its child, has gone.
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  wait_until 30 sh -c "! pgrep -P $pane_shell >/dev/null" ||
    fail "the login session did not end after F7"
  shell_answers 8
  remove_throwaway_accounts
fi

# Started with &, korva would fight the shell for the terminal.
fail_context="in the background"
send_keys "clear; $build_dir/korva $menu & wait \$!; echo BACKGROUND=\$?" Enter
wait_for "BACKGROUND=1"
shows "korva: started in the background" || fail "korva did not say why it ended"

fail_context="Ctrl-Z without job control"
start_program "$build_dir/korva $menu"
wait_for_menu
ctrl_z_goes_on
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"

harness_end
