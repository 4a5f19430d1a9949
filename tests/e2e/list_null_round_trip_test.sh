#!/usr/bin/env bash
# What korva --list --null gives a script goes back into korva --set as it
# came out: every entry of a menu with text beyond ASCII, set again from its
# fields through a pipe, keeps its bytes; and the README's example that
# copies entry A to B does so. No terminal is needed.
# Usage: bash list_null_round_trip_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start list_null_round_trip_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
korva=$build_dir/korva
menu=$work/menu
export LANG=C.UTF-8 LC_ALL=C.UTF-8

"$korva" --init "$menu" >/dev/null
"$korva" --set A 'Übersicht: Größe' "echo 'Crème brûlée'" "$menu"
"$korva" --set C '╔═╗ £5 ½ αß ÿ' 'ls -l | grep ä' "$menu"
"$korva" --set D '  two blanks first' '' "$menu"
mkdir "$work/before"
cp "$menu"/[A-J] "$work/before/"

# Every entry set again from what --list --null gave for it.
"$korva" --list --null "$menu" |
  while IFS= read -r -d '' letter && IFS= read -r -d '' description &&
    IFS= read -r -d '' command; do
    "$korva" --set "$letter" "$description" "$command" "$menu" ||
      echo "--set $letter refused what --list --null gave" >>"$work/refused"
  done
[ ! -e "$work/refused" ] || fail "$(cat "$work/refused")"
for letter in A B C D E F G H I J; do
  cmp -s "$work/before/$letter" "$menu/$letter" ||
    note_failure "entry $letter changed on its way through --list --null and --set"
done

# The README's example, with ~/menu as this menu.
example=$(awk '/To copy entry A to B:$/ { found = 1; next }
  found && /^```sh/ { inside = 1; next }
  inside && /^```/ { exit }
  inside { print }' "$source_dir/README.md")
[ -n "$example" ] || fail "no example after \"To copy entry A to B:\" in README.md"
PATH=$build_dir:$PATH HOME=$work bash -euo pipefail -c "$example" ||
  note_failure "the README's example failed"
cmp -s "$menu/A" "$menu/B" || note_failure "the README's example did not copy A to B"

# --cp437 gives the bytes of the file.
raw=$("$korva" --list --null --cp437 "$menu" | od -An -tx1 | tr -d ' \n')
[[ $raw == *"$(printf 'A\0\232bersicht: Gr\224\341e\0' | od -An -tx1 | tr -d ' \n')"* ]] ||
  note_failure "--cp437 does not give entry A's bytes: $raw"
harness_end
