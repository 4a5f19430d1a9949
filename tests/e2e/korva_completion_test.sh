#!/usr/bin/env bash
# The bash completion: options (read from the korva being completed, so every
# option offered is one korva takes), the letters after --run, and
# directories, never files, for DIRECTORY; the letters after --set and user
# names after --user.
# Usage: bash korva_completion_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_completion_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
korva="$build_dir/korva"

# shellcheck source=../../packaging/korva.bash
source "$source_dir/packaging/korva.bash"
complete -p korva >/dev/null || fail "the completion registers nothing for korva"

# offers WORD...: what the completion offers for the command line WORD...,
# the last word being the one under the cursor, sorted, on one line.
offers() {
  COMP_WORDS=("$korva" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _korva
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

mkdir -p "$work/here/docs" "$work/here/menu" "$work/here/.hidden"
touch "$work/here/notes" "$work/here/mfile"
cd "$work/here"

# words under the cursor | what is offered
cases=(
  "--ver|--version"
  "--in|--init"
  "m|menu"
  "--init m|menu"
  "d|docs"
  "--run |A B C D E F G H I J"
  "--run C|C"
  "--set |A B C D E F G H I J"
  "--check --user nobod|nobody"
  "--init --bl|--blank"
  "x|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r line expected <<<"$case"
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(offers "${words[@]}")
  [ "$got" = "$expected" ] ||
    note_failure "korva $line<Tab> offers '$got', not '$expected'"
done

# Every option offered is one korva knows, and the basic ones are there.
all=$(offers -)
for option in -h --help -V --version --init --blank --set --locked --pause --list --null --check --user --run; do
  [[ " $all " == *" $option "* ]] || note_failure "'$option' is not offered: $all"
done
for option in $all; do
  if timeout 10 "$korva" "$option" </dev/null 2>&1 >/dev/null | grep -q "unknown option"; then
    note_failure "korva does not know the offered option $option"
  fi
done

harness_end
