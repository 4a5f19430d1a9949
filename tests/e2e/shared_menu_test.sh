#!/usr/bin/env bash
# Menus that several people share. A system menu that an ordinary user
# cannot write (run as nobody): F1 runs and comes back, F5 shows the help,
# F7 ends with 0, F3 and "=" only say that the menu cannot be changed;
# nothing is written in the menu's
# directory and the private hand-off directory is gone afterwards, also when
# a signal ends korva. Two korvas on one writable menu in two panes: both run
# entries and show the help, and the second one never touches the 0Z.BAT of
# the directory. Usage: bash shared_menu_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start shared_menu_test "$@"

# The user nobody must reach the programs and the work directory, wherever
# the build tree lies: korva runs from a copy beside its menu program.
shared_programs
private_place

# make_menu DIRECTORY: a menu whose entry A prints a mark and waits for a
# line, and whose entry B just prints; without the sample's settings.
make_menu() {
  "$korva" --init "$1" >/dev/null
  rm "$1/korva.conf"  # no pause: the menu comes straight back
  entry_file "$1/A" "Wait for a line" "printf 'RAN-%s\\n' A; read x"
}

# back_at_menu MARK: the menu has started again, so MARK is gone.
back_at_menu() { ! shows "$1" && menu_shown; }

# A listing with a checksum of every file, to see that nothing changed.
snapshot() { (cd "$1" && ls -la --time-style=+ . && md5sum ./*); }

# --- A read-only system menu, used by an ordinary user -----------------------
if as_root_only "the read-only system menu, as the user nobody"; then
  system_menu="$work/system"
  make_menu "$system_menu"
  chmod -R go-w "$system_menu"
  before=$(snapshot "$system_menu")

  fail_context="read-only menu"
  start_program "$as_nobody $korva $system_menu"
  wait_for_menu
  screen_at_start=$(capture)
  send_keys F3
  wait_for "This menu cannot be changed"
  send_keys "="
  # A key that means something afterwards clears the notice first.
  send_keys F1
  wait_for "Execute Wait for a line"
  capture | grep -qF "Change A?" && fail "F3 or = was taken on a locked menu"
  capture | grep -qF "cannot be changed" && fail "F1 left the locked notice"
  send_keys n
  wait_until 30 test "$(capture)" = "$screen_at_start" ||
    fail "the screen changed after F3, = and a declined F1"
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
  send_keys Enter
  wait_until 30 back_at_menu RAN-A || fail "the menu did not come back after F1"
  send_keys F5
  wait_for "Press any key to continue . . ."
  send_keys Enter
  wait_until 30 back_at_menu "Press any key" ||
    fail "the menu did not come back after the help"
  send_keys F7
  wait_for "Thank you for using  QEV  Tamberlin Menu"
  wait_for_exit
  [ "$status" = 0 ] || fail "korva ended with $status after F7, not 0"
  [ "$(snapshot "$system_menu")" = "$before" ] ||
    fail "the read-only menu's directory changed"
  [ -z "$(ls -A "$private_root")" ] ||
    fail "a private hand-off directory was left: $(ls -A "$private_root")"

  # A signal that ends korva while a command runs takes the private directory
  # with it.
  fail_context="read-only menu, SIGTERM"
  start_program "$as_nobody $korva $system_menu"
  wait_for_menu
  send_keys F1
  wait_for "Execute Wait for a line"
  send_keys y
  wait_for "RAN-A"
  [ -n "$(ls -A "$private_root")" ] || fail "no private hand-off directory"
  pane_shell=$(tm display -p -t "$pane" '#{pane_pid}')
  korva_pid=$(pgrep -P "$pane_shell" -x korva) ||
    korva_pid=$(pgrep -f -n "^$korva $system_menu") ||
    fail "no korva process"
  kill -TERM "$korva_pid"
  wait_for_exit
  [ "$status" = 143 ] || fail "korva ended with $status after SIGTERM, not 143"
  [ -z "$(ls -A "$private_root")" ] ||
    fail "SIGTERM left a private hand-off directory: $(ls -A "$private_root")"
fi

# --- Two korvas on one writable menu ------------------------------------------
close_panes
shared_menu="$work/shared"
make_menu "$shared_menu"
entry_file "$shared_menu/B" "Wait for another line" "printf 'RAN-%s\\n' B; read x"

# run_in PANE COMMAND: a pane of its own that notes COMMAND's exit code in
# $work/PANE.status.
run_in() {
  pane=$1
  rm -f "$work/$1.status"
  open_pane "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TMPDIR=$private_root $2; echo \$? >$work/$1.status; exec sleep 3600"
}

fail_context="two korvas"
run_in one "$korva $shared_menu"
wait_for_menu
run_in two "$korva $shared_menu"
wait_for_menu

# The first korva hands off in the directory, as a single user's does.
pane=one
send_keys F5
wait_for "Press any key to continue . . ."
send_keys Enter
wait_until 30 back_at_menu "Press any key" || fail "pane one: no menu after F5"
left_by_one=$(md5sum <"$shared_menu/0Z.BAT")

# The second one hands off in a directory of its own.
pane=two
send_keys Down
wait_for "B ► Wait for another line"
send_keys F1
wait_for "Execute Wait for another line"
send_keys y
wait_for "RAN-B"
pane=one
send_keys F1
wait_for "Execute Wait for a line"
send_keys y
wait_for "RAN-A"
pane=two
send_keys Enter
wait_until 30 back_at_menu RAN-B || fail "pane two: no menu after F1"
send_keys F5
wait_for "Press any key to continue . . ."
send_keys Enter
wait_until 30 back_at_menu "Press any key" || fail "pane two: no menu after F5"
pane=one
send_keys Enter
wait_until 30 back_at_menu RAN-A || fail "pane one: no menu after F1"
[ "$(md5sum <"$shared_menu/0Z.BAT")" != "$left_by_one" ] ||
  fail "pane one's run did not reach the directory's 0Z.BAT"
left_by_one=$(md5sum <"$shared_menu/0Z.BAT")
pane=two
send_keys F7
wait_for "Thank you for using  QEV  Tamberlin Menu"
wait_until 30 test -s "$work/two.status" || fail "pane two: korva did not end"
[ "$(cat "$work/two.status")" = 0 ] || fail "pane two: korva ended with $(cat "$work/two.status")"
[ "$(md5sum <"$shared_menu/0Z.BAT")" = "$left_by_one" ] ||
  fail "the second korva's hand-offs changed the directory's 0Z.BAT"
pane=one
send_keys F7
wait_for "Thank you for using  QEV  Tamberlin Menu"
wait_until 30 test -s "$work/one.status" || fail "pane one: korva did not end"
[ "$(cat "$work/one.status")" = 0 ] || fail "pane one: korva ended with $(cat "$work/one.status")"
[ -z "$(ls -A "$private_root")" ] ||
  fail "a private hand-off directory was left: $(ls -A "$private_root")"

harness_end
