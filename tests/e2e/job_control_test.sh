#!/usr/bin/env bash
# korva's commands as jobs, from an interactive shell with job control:
# through `sh -c 'korva DIR; echo AFTER=$?'`, Ctrl-C and Ctrl-\ in a waiting
# command end only the command (the sh lives on and prints AFTER=0 after
# F7), and Ctrl-Z stops korva as a whole until fg brings the command back.
# Where nothing above korva has job control, Ctrl-Z just lets the command go
# on; korva started in the background says so and ends with 1.
# Usage: bash job_control_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start job_control_test "$@"

menu="$work/menu"
"$build_dir/korva" --init "$menu" >/dev/null
printf "%-36.36s\r\n%-36.36s\r\n" "Wait for a line" "printf 'RAN-%s\\n' A; read x" \
  >"$menu/A"
head -c 52 /dev/zero | tr '\0' '\032' >>"$menu/A"

# back_at_menu MARK: the menu has started again, so MARK is gone.
back_at_menu() { ! shows "$1" && shows "F7 - Exit"; }

# run_waiting_entry: from the shell's prompt, korva below an sh, and entry A
# running and waiting for its line.
run_waiting_entry() {
  send_keys "clear; sh -c '$build_dir/korva $menu; echo AFTER=\$?'" Enter
  wait_for "F7 - Exit"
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

fail_context="Ctrl-Z and fg"
run_waiting_entry
send_keys C-z
wait_for "Stopped"
send_keys "fg" Enter
# The command reads the line: only then does the menu come back.
send_keys "a line" Enter
leave_menu

# Started with &, korva would fight the shell for the terminal.
fail_context="in the background"
send_keys "clear; $build_dir/korva $menu & wait \$!; echo BACKGROUND=\$?" Enter
wait_for "BACKGROUND=1"
shows "korva: started in the background" || fail "korva did not say why it ended"

fail_context="Ctrl-Z without job control"
start_program "$build_dir/korva $menu"
wait_for "F7 - Exit"
send_keys F1
wait_for "Execute Wait for a line"
send_keys y
wait_for "RAN-A"
send_keys C-z
send_keys "a line" Enter
wait_until 30 back_at_menu RAN-A || fail "the command did not go on after Ctrl-Z"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "korva ended with $status, not 0"

harness_end
