# bash completion for korva: its options, the letters for --run and --set,
# user names for --user, and directories for DIRECTORY.
# shellcheck shell=bash

# The options are read from the option column of `korva --help` (the lines
# that start with blanks and a dash, up to the first two blanks) of the korva
# being completed, so the completion offers what that korva has, never a
# stale list.
_korva_options() {
  "$1" --help 2>/dev/null |
    sed -n 's/^ \{1,\}\(-[^ ].*\)/\1/p' |
    sed 's/  .*//' |
    grep -oE -- '(^|[ ,])--?[[:alnum:]][[:alnum:]-]*' |
    tr -d ' ,'
}

_korva() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [ "$previous" = --run ] || [ "$previous" = --set ]; then
    mapfile -t COMPREPLY < <(compgen -W "A B C D E F G H I J" -- "$current")
    return
  fi
  if [ "$previous" = --user ]; then
    mapfile -t COMPREPLY < <(compgen -u -- "$current")
    return
  fi
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_korva_options "${COMP_WORDS[0]}")" -- "$current")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$current")
}

complete -F _korva korva
