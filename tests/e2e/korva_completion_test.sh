#!/usr/bin/env bash
# The bash completion: after each word only what fits there (read from the
# korva being completed, so every option offered is one korva takes), the
# letters after --run, directories, never files, for DIRECTORY, and a
# directory named like an option offered so that korva takes it as one.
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

mkdir -p "$work/here/docs" "$work/here/menu" "$work/here/.hidden" "$work/here/-x"
touch "$work/here/notes" "$work/here/mfile"
cd "$work/here"

# words under the cursor | what is offered
cases=(
  # Options, and directories for DIRECTORY; never files.
  "--ver|--version"
  "--in|--init"
  "m|menu"
  "d|docs"
  "x|"
  # A directory whose name begins with - is offered as ./-x where an option
  # could stand, and as it is after -- and as an option's value.
  " |./-x .hidden docs menu"
  "-- |-x .hidden docs menu"
  "-- -|-x"
  "--list -- -|-x"
  "--init m|menu"
  # On an empty line every form's option; once one is given, only what its
  # form allows.
  "-|-- --check --help --init --list --locked --pause --run --set --version -V -h"
  "--list |./-x .hidden docs menu"
  "--list -|-- --cp437 --null"
  "--list --null -|-- --cp437"
  "--list --null --cp437 -|--"
  "--list --null |./-x .hidden docs menu"
  "--locked -|-- --pause"
  "--locked --pause -|--"
  "--run |A B C D E F G H I J"
  "--run C|C"
  "--run C |./-x .hidden docs menu"
  "--run C -|--"
  "--run -|"
  "--set |A B C D E F G H I J"
  "--set B Date date |./-x .hidden docs menu"
  "--check --user nobod|nobody"
  "--check --user nobody |./-x .hidden docs menu"
  "--check -|-- --user"
  "--init --bl|--blank"
  "--init -|--blank -x"
  "--init --blank |./-x .hidden docs menu"
  "--init --blank -|--"
  # One DIRECTORY at most; --init takes none beside its own.
  "--list menu |"
  "--list menu -|--cp437 --null"
  "menu -|--check --init --list --locked --pause --run --set"
  "--init menu |"
  "--init menu -|--blank"
  # Help and version stand alone.
  "--help |"
  "--help -|"
  "-V -|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r line expected <<<"$case"
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(offers "${words[@]}")
  [ "$got" = "$expected" ] ||
    note_failure "korva $line<Tab> offers '$got', not '$expected'"
done

# Every option offered anywhere is one korva knows, and the basic ones are
# there.
all="$(offers -) $(offers --list -) $(offers --check -) $(offers --init -)"
for option in -h --help -V --version --init --blank --set --locked --pause \
  --list --null --cp437 --check --user --run; do
  [[ " $all " == *" $option "* ]] || note_failure "'$option' is not offered: $all"
done
for option in $all; do
  [ "$option" = -- ] && continue
  if timeout 10 "$korva" "$option" </dev/null 2>&1 >/dev/null | grep -q "unknown option"; then
    note_failure "korva does not know the offered option $option"
  fi
done

harness_end
