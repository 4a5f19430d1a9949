#!/usr/bin/env bash
# The terminal console end to end, in tmux at 80 x 25: the known screen of the
# terminal probe (all 256 glyphs), the screen left in place at the end, the
# terminal given back on a quit, on SIGHUP, SIGTERM, SIGINT, SIGQUIT and a
# crash, no CPU while it waits, the notice on a small terminal, output while
# the program does not wait, ASCII stand-ins outside UTF-8, and no start
# without a terminal.
# Usage: bash terminal_console_test.sh BUILD_DIR
set -u

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start terminal_console_test "$@"
probe=$build_dir/tools/terminal_probe
cp437=$(cd "$(dirname "$0")/../terminal/data" && pwd)/cp437.tsv

# The glyph rows as code page 437 shows them; capture-pane drops trailing
# blanks.
awk -F'\t' 'NR > 1 { row = row $3; if (++n % 32 == 0) { print row; row = "" } }' \
  "$cp437" | sed 's/ *$//' > "$work/glyphs.expected"

glyph_rows_shown() {
  capture | sed -n 3,10p > "$work/glyphs.shown"
  cmp -s "$work/glyphs.expected" "$work/glyphs.shown"
}

check_glyph_rows() {
  if ! wait_until 10 glyph_rows_shown; then
    note_failure "$1: the glyph rows differ"
    diff "$work/glyphs.expected" "$work/glyphs.shown"
  fi
}

run_in_pane() {
  rm -f "$work/rc" "$work/pid" "$work/before" "$work/after"
  send_keys -l "$1"
  send_keys Enter
}

# Starts the probe in the pane's shell, with the terminal modes noted before
# and after it.
start_probe() {
  # A plain sh notes the modes after the probe: an interactive shell might
  # repair them before it looks.
  run_in_pane "clear; stty -g > $work/before; sh -c 'env TERM=xterm-256color LANG=C.UTF-8 $1 $probe --pid $work/pid --quit-key 18 $2; echo \$? > $work/rc; stty -g > $work/after'"
  if ! wait_until 10 test -s "$work/pid" || ! wait_until 10 shows "Korva terminal probe"; then
    note_failure "the probe did not start ($1 $2)"
    return 1
  fi
}

# The probe ended with exit code $1 and the terminal has its modes back.
check_finished() {
  if ! wait_until 10 test -s "$work/after"; then
    note_failure "$2: the probe did not end"
    return
  fi
  [[ $(cat "$work/rc") == "$1" ]] || note_failure "$2: exit code $(cat "$work/rc"), expected $1"
  cmp -s "$work/before" "$work/after" || note_failure "$2: terminal modes not restored"
}

[[ -x $probe ]] || fail "no probe at $probe"
[[ -s $cp437 ]] || fail "no code page table at $cp437"

# Without a terminal it says so and ends with 255, writing nothing else.
"$probe" < /dev/null > "$work/out" 2> "$work/err"
rc=$?
[[ $rc == 255 ]] || note_failure "standard input not a terminal: exit code $rc"
grep -q "standard input is not a terminal" "$work/err" || note_failure "no reason given: $(cat "$work/err")"
[[ -s $work/out ]] && note_failure "wrote to standard output without a terminal"

open_pane "env PS1='$ ' bash --norc --noprofile"
wait_until 10 shows '$' || note_failure "no shell in tmux"
send_keys -l "ulimit -c 0"
send_keys Enter

run_in_pane "$probe > $work/out 2> $work/err; echo \$? > $work/rc"
wait_until 10 test -s "$work/rc"
[[ $(cat "$work/rc") == 255 ]] || note_failure "standard output not a terminal: exit code $(cat "$work/rc")"
grep -q "standard output is not a terminal" "$work/err" || note_failure "no reason given: $(cat "$work/err")"

# The known screen, on the normal screen (never the alternate one).
if start_probe "" ""; then
  check_glyph_rows "first frame"
  [[ $(tm display -p -t "$pane" '#{alternate_on}') == 0 ]] || note_failure "alternate screen in use"

  # Idle: blocked in poll(), no CPU and no wake-ups over a measured window.
  pid=$(cat "$work/pid")
  cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
  wake_ups() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"; }
  ticks_before=$(cpu_ticks)
  wakes_before=$(wake_ups)
  sleep 2  # the measuring window itself, not a wait for a result
  ticks=$(($(cpu_ticks) - ticks_before))
  wakes=$(($(wake_ups) - wakes_before))
  echo "idle wait: $ticks clock ticks of CPU and $wakes wake-ups in 2 s ($(cat "/proc/$pid/wchan" 2>/dev/null))"
  ((ticks <= 1 && wakes <= 2)) || note_failure "the idle wait uses CPU ($ticks ticks, $wakes wake-ups)"

  # Too small: a one-line notice; large enough again: the screen is back.
  tm resize-window -t "$pane" -x 60 -y 20
  wait_until 10 shows "Korva needs 80 x 25; this terminal is 60 x 20." ||
    note_failure "no notice on a 60 x 20 terminal"
  tm resize-window -t "$pane" -x 80 -y 25
  check_glyph_rows "after the resize"

  # A quit: the screen stays, the shell goes on at the program's cursor.
  send_keys C-x
  check_finished 0 "quit key"
  check_glyph_rows "after the end"
  prompt_on_cursor_row() { [[ $(capture | sed -n 21p) == '$'* ]]; }
  wait_until 10 prompt_on_cursor_row ||
    note_failure "the shell's prompt is not where the program left the cursor"
fi

# Told to end from outside while waiting: 255, terminal given back, screen
# left in place.
for signal in HUP TERM INT QUIT; do
  if start_probe "" ""; then
    kill -s "$signal" "$(cat "$work/pid")"
    check_finished 255 "SIG$signal"
    check_glyph_rows "after SIG$signal"
  fi
done

# A crash: the modes come back, then the signal ends the process as usual.
if start_probe "" ""; then
  kill -s SEGV "$(cat "$work/pid")"
  check_finished 139 "SIGSEGV"
fi

# Writing without waiting for keys: the screen still follows, and keys are
# still seen.
busy_count() { capture | sed -n 's/^busy: \([0-9]*\).*/\1/p'; }
busy_count_shown() { [[ -n $(busy_count) ]]; }
busy_count_is_not() { [[ $(busy_count) != "$1" ]]; }
if start_probe "" "--busy"; then
  wait_until 10 busy_count_shown || note_failure "busy: no counter shown"
  first=$(busy_count)
  wait_until 10 busy_count_is_not "$first" || note_failure "busy: the counter does not move on screen"
  send_keys C-x
  check_finished 0 "busy"
fi

# Outside UTF-8: ASCII stand-ins (10h as '>').
if start_probe "LANG=C LC_ALL=C" ""; then
  row=$(capture | sed -n 3p)
  [[ ${row:16:1} == ">" ]] || note_failure "ASCII: 10h shows as '${row:16:1}', expected '>'"
  capture | sed -n 3,10p | LC_ALL=C grep -q '[^ -~]' && note_failure "ASCII: a glyph row is not plain ASCII"
  send_keys C-x
  check_finished 0 "ASCII"
fi

harness_end
