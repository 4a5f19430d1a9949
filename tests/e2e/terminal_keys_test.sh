#!/usr/bin/env bash
# The terminal console's key decoding, end to end: every key of the measured
# key map (and a few typed characters beyond ASCII) is sent with tmux
# send-keys to the terminal probe, under four TERM values, and what the probe
# received is compared with the key's PC bytes.
# Usage: bash terminal_keys_test.sh BUILD_DIR
set -u

BUILD_DIR=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
PROBE=$BUILD_DIR/tools/terminal_probe
KEYMAP=$(cd "$(dirname "$0")/../platform/data" && pwd)/keymap_verified.tsv
WORK=$(mktemp -d "${TMPDIR:-/tmp}/korva-keys.XXXXXX")
SOCKET=korva-$$-keys
FAILED=0

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  if [[ $FAILED == 0 ]]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}
trap cleanup EXIT

# Polls until the command succeeds, for up to 10 seconds.
wait_until() {
  local tries
  for ((tries = 0; tries < 500; tries++)); do
    "$@" && return 0
    sleep 0.02
  done
  return 1
}

pane_shows() { tmux_ capture-pane -p -t "$1" | grep -qF -- "$2"; }
line_count() { wc -l < "$1"; }
has_more_lines() { (( $(line_count "$1") > $2 )); }
# The sentinel Ctrl+G (07h) has arrived after line $2.
sentinel_after() { has_more_lines "$1" "$2" && [[ $(tail -n 1 "$1") == 07 ]]; }

if [[ ! -x $PROBE ]]; then
  echo "no probe at $PROBE"
  exit 1
fi

for term in xterm-256color tmux-256color screen-256color linux; do
  log=$WORK/$term.log
  : > "$log"
  tmux_ new-session -d -s "$term" -x 80 -y 25 \
    "env TERM=$term LANG=C.UTF-8 $PROBE --log $log --quit-key 18; echo \$? > $WORK/$term.rc"
  if ! wait_until pane_shows "$term" "Korva terminal probe"; then
    echo "FAIL $term: the probe did not start"
    tmux_ capture-pane -p -t "$term"
    FAILED=1
    continue
  fi
  decoded=0
  undecodable=()
  while IFS=$'\t' read -r name keypad_mode _ _ _ _ _ pc_bytes _; do
    [[ $name == tmux_key ]] && continue
    before=$(line_count "$log")
    if [[ $keypad_mode == ESC || $keypad_mode == ESCESC ]]; then
      # The key's bytes are the start of longer sequences: let it settle
      # before the sentinel follows.
      tmux_ send-keys -t "$term" "$name"
      wait_until has_more_lines "$log" "$before"
      tmux_ send-keys -t "$term" C-g
    else
      tmux_ send-keys -t "$term" "$name" C-g
    fi
    if ! wait_until sentinel_after "$log" "$before"; then
      echo "FAIL $term: no answer after $name"
      FAILED=1
      break
    fi
    got=$(sed -n "$((before + 1)),\$p" "$log" | sed '$d' | tr '\n' ' ' | sed 's/ $//')
    if [[ $got == "$pc_bytes" ]]; then
      decoded=$((decoded + 1))
    elif [[ $keypad_mode == "(dropped)" && -z $got ]]; then
      decoded=$((decoded + 1))  # no code-page-437 glyph: dropped, as it should
    elif [[ $keypad_mode == "(nothing)" && -z $got ]]; then
      undecodable+=("$name (tmux sends nothing for it; PC $pc_bytes)")
    else
      echo "FAIL $term: $name gave [$got], expected [$pc_bytes]"
      FAILED=1
    fi
  done < <(cat "$KEYMAP"; printf '%s\t%s\t-\t-\t-\t-\t-\t%s\n' \
    "é" "<C3><A9>" "82" "░" "<E2><96><91>" "B0" "€" "(dropped)" "")
  tmux_ send-keys -t "$term" C-x
  if ! wait_until test -s "$WORK/$term.rc" || [[ $(cat "$WORK/$term.rc") != 0 ]]; then
    echo "FAIL $term: the probe did not end with 0 after its quit key"
    FAILED=1
  fi
  echo "$term: $decoded keys decoded as the PC gives them"
  for key in "${undecodable[@]}"; do
    echo "  not decodable: $key"
  done
done

if [[ $FAILED != 0 ]]; then
  echo "terminal key decoding: FAILED"
  exit 1
fi
echo "terminal key decoding: ok"
