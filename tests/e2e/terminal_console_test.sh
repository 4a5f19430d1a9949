#!/usr/bin/env bash
# The terminal console end to end, in tmux at 80 x 25: the known screen of the
# terminal probe (all 256 glyphs), the screen left in place at the end, the
# terminal given back on a quit, on SIGHUP, SIGTERM, SIGINT, SIGQUIT and a
# crash, no CPU while it waits, the notice on a small terminal, output while
# the program does not wait, ASCII stand-ins outside UTF-8, and no start
# without a terminal.
# Usage: bash terminal_console_test.sh BUILD_DIR
set -u

BUILD_DIR=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
PROBE=$BUILD_DIR/tools/terminal_probe
CP437=$(cd "$(dirname "$0")/../platform/data" && pwd)/cp437.tsv
WORK=$(mktemp -d "${TMPDIR:-/tmp}/korva-console.XXXXXX")
SOCKET=korva-$$-console
FAILED=0

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  if [[ $FAILED == 0 ]]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# Polls until the command succeeds, for up to 10 seconds.
wait_until() {
  local tries
  for ((tries = 0; tries < 500; tries++)); do
    "$@" && return 0
    sleep 0.02
  done
  return 1
}

capture() { tmux_ capture-pane -p -t shell; }
pane_shows() { capture | grep -qF -- "$1"; }

# The glyph rows as code page 437 shows them; capture-pane drops trailing
# blanks.
awk -F'\t' 'NR > 1 { row = row $3; if (++n % 32 == 0) { print row; row = "" } }' \
  "$CP437" | sed 's/ *$//' > "$WORK/glyphs.expected"

glyph_rows_shown() {
  capture | sed -n 3,10p > "$WORK/glyphs.shown"
  cmp -s "$WORK/glyphs.expected" "$WORK/glyphs.shown"
}

check_glyph_rows() {
  if ! wait_until glyph_rows_shown; then
    fail "$1: the glyph rows differ"
    diff "$WORK/glyphs.expected" "$WORK/glyphs.shown"
    capture > "$WORK/screen.$2"
  fi
}

run_in_pane() {
  rm -f "$WORK/rc" "$WORK/pid" "$WORK/before" "$WORK/after"
  tmux_ send-keys -t shell -l "$1"
  tmux_ send-keys -t shell Enter
}

# Starts the probe in the pane's shell, with the terminal modes noted before
# and after it.
start_probe() {
  # A plain sh notes the modes after the probe: an interactive shell might
  # repair them before it looks.
  run_in_pane "clear; stty -g > $WORK/before; sh -c 'env TERM=xterm-256color LANG=C.UTF-8 $1 $PROBE --pid $WORK/pid --quit-key 18 $2; echo \$? > $WORK/rc; stty -g > $WORK/after'"
  if ! wait_until test -s "$WORK/pid" || ! wait_until pane_shows "Korva terminal probe"; then
    fail "the probe did not start ($1 $2)"
    capture
    return 1
  fi
}

# The probe ended with exit code $1 and the terminal has its modes back.
check_finished() {
  if ! wait_until test -s "$WORK/after"; then
    fail "$2: the probe did not end"
    return
  fi
  [[ $(cat "$WORK/rc") == "$1" ]] || fail "$2: exit code $(cat "$WORK/rc"), expected $1"
  cmp -s "$WORK/before" "$WORK/after" || fail "$2: terminal modes not restored"
}

if [[ ! -x $PROBE ]]; then
  echo "no probe at $PROBE"
  exit 1
fi

# Without a terminal it says so and ends with 255, writing nothing else.
"$PROBE" < /dev/null > "$WORK/out" 2> "$WORK/err"
rc=$?
[[ $rc == 255 ]] || fail "standard input not a terminal: exit code $rc"
grep -q "standard input is not a terminal" "$WORK/err" || fail "no reason given: $(cat "$WORK/err")"
[[ -s $WORK/out ]] && fail "wrote to standard output without a terminal"

tmux_ new-session -d -s shell -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile"
wait_until pane_shows '$' || fail "no shell in tmux"
tmux_ send-keys -t shell -l "ulimit -c 0"
tmux_ send-keys -t shell Enter

run_in_pane "$PROBE > $WORK/out 2> $WORK/err; echo \$? > $WORK/rc"
wait_until test -s "$WORK/rc"
[[ $(cat "$WORK/rc") == 255 ]] || fail "standard output not a terminal: exit code $(cat "$WORK/rc")"
grep -q "standard output is not a terminal" "$WORK/err" || fail "no reason given: $(cat "$WORK/err")"

# The known screen, on the normal screen (never the alternate one).
if start_probe "" ""; then
  check_glyph_rows "first frame" first
  [[ $(tmux_ display -p -t shell '#{alternate_on}') == 0 ]] || fail "alternate screen in use"

  # Idle: blocked in poll(), no CPU and no wake-ups over a measured window.
  pid=$(cat "$WORK/pid")
  cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
  wake_ups() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"; }
  ticks_before=$(cpu_ticks)
  wakes_before=$(wake_ups)
  sleep 2  # the measuring window itself, not a wait for a result
  ticks=$(($(cpu_ticks) - ticks_before))
  wakes=$(($(wake_ups) - wakes_before))
  echo "idle wait: $ticks clock ticks of CPU and $wakes wake-ups in 2 s ($(cat "/proc/$pid/wchan" 2>/dev/null))"
  ((ticks <= 1 && wakes <= 2)) || fail "the idle wait uses CPU ($ticks ticks, $wakes wake-ups)"

  # Too small: a one-line notice; large enough again: the screen is back.
  tmux_ resize-window -t shell -x 60 -y 20
  wait_until pane_shows "Korva needs 80 x 25; this terminal is 60 x 20." ||
    fail "no notice on a 60 x 20 terminal"
  tmux_ resize-window -t shell -x 80 -y 25
  check_glyph_rows "after the resize" resized

  # A quit: the screen stays, the shell goes on at the program's cursor.
  tmux_ send-keys -t shell C-x
  check_finished 0 "quit key"
  check_glyph_rows "after the end" ended
  prompt_on_cursor_row() { [[ $(capture | sed -n 21p) == '$'* ]]; }
  wait_until prompt_on_cursor_row ||
    fail "the shell's prompt is not where the program left the cursor"
fi

# Told to end from outside while waiting: 255, terminal given back, screen
# left in place.
for signal in HUP TERM INT QUIT; do
  if start_probe "" ""; then
    kill -s "$signal" "$(cat "$WORK/pid")"
    check_finished 255 "SIG$signal"
    check_glyph_rows "after SIG$signal" "$signal"
  fi
done

# A crash: the modes come back, then the signal ends the process as usual.
if start_probe "" ""; then
  kill -s SEGV "$(cat "$WORK/pid")"
  check_finished 139 "SIGSEGV"
fi

# Writing without waiting for keys: the screen still follows, and keys are
# still seen.
busy_count() { capture | sed -n 's/^busy: \([0-9]*\).*/\1/p'; }
if start_probe "" "--busy"; then
  wait_until eval '[[ -n $(busy_count) ]]' || fail "busy: no counter shown"
  first=$(busy_count)
  wait_until eval '[[ $(busy_count) != "$first" ]]' || fail "busy: the counter does not move on screen"
  tmux_ send-keys -t shell C-x
  check_finished 0 "busy"
fi

# Outside UTF-8: ASCII stand-ins (10h as '>').
if start_probe "LANG=C LC_ALL=C" ""; then
  row=$(capture | sed -n 3p)
  [[ ${row:16:1} == ">" ]] || fail "ASCII: 10h shows as '${row:16:1}', expected '>'"
  capture | sed -n 3,10p | LC_ALL=C grep -q '[^ -~]' && fail "ASCII: a glyph row is not plain ASCII"
  tmux_ send-keys -t shell C-x
  check_finished 0 "ASCII"
fi

if [[ $FAILED != 0 ]]; then
  echo "terminal console: FAILED"
  exit 1
fi
echo "terminal console: ok"
