#!/usr/bin/env bash
# The terminal console's key decoding, end to end: every key of the measured
# key map (and a few typed characters beyond ASCII) is sent with tmux
# send-keys to the terminal probe, under four TERM values, and what the probe
# received is compared with the key's PC bytes.
# Usage: bash measured_key_map_test.sh BUILD_DIR
set -u

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start measured_key_map_test "$@"
probe=$build_dir/tools/terminal_probe
keymap=$(cd "$(dirname "$0")/../terminal/data" && pwd)/keymap_verified.tsv

line_count() { wc -l < "$1"; }
has_more_lines() { (( $(line_count "$1") > $2 )); }
# The sentinel Ctrl+G (07h) has arrived after line $2.
sentinel_after() { has_more_lines "$1" "$2" && [[ $(tail -n 1 "$1") == 07 ]]; }

[[ -x $probe ]] || fail "no probe at $probe"
[[ -s $keymap ]] || fail "no key map at $keymap"

for term in xterm-256color tmux-256color screen-256color linux; do
  pane=$term
  log=$work/$term.log
  : > "$log"
  open_pane \
    "env TERM=$term LANG=C.UTF-8 $probe --log $log --quit-key 18; echo \$? > $work/$term.rc"
  if ! wait_until 10 shows "Korva terminal probe"; then
    note_failure "$term: the probe did not start"
    continue
  fi
  decoded=0
  undecodable=()
  # Where the console leaves the keypad in normal mode (the Linux console),
  # tmux sends the keypad's Enter as a line feed, Ctrl+J's code; in tmux the
  # console then takes a line feed as that Enter.
  while IFS=$'\t' read -r name keypad_mode _ _ _ _ _ pc_bytes _; do
    [[ $name == tmux_key ]] && continue
    before=$(line_count "$log")
    if [[ $keypad_mode == ESC || $keypad_mode == ESCESC ]]; then
      # The key's bytes are the start of longer sequences: let it settle
      # before the sentinel follows.
      send_keys "$name"
      wait_until 10 has_more_lines "$log" "$before"
      send_keys C-g
    else
      send_keys "$name" C-g
    fi
    if ! wait_until 10 sentinel_after "$log" "$before"; then
      note_failure "$term: no answer after $name"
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
      note_failure "$term: $name gave [$got], expected [$pc_bytes]"
    fi
  done < <(cat "$keymap"; printf '%s\t%s\t-\t-\t-\t-\t-\t%s\n' \
    "é" "<C3><A9>" "82" "░" "<E2><96><91>" "B0" "€" "(dropped)" "")
  send_keys C-x
  if ! wait_until 10 test -s "$work/$term.rc" || [[ $(cat "$work/$term.rc") != 0 ]]; then
    note_failure "$term: the probe did not end with 0 after its quit key"
  fi
  echo "$term: $decoded keys decoded as the PC gives them"
  for key in "${undecodable[@]}"; do
    echo "  not decodable: $key"
  done
done

harness_end
