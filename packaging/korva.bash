# bash completion for korva: after each word only what fits there, as
# `korva --help` gives it: the options of the form on the line, the letters
# after --run and --set, user names for --user, and directories for
# DIRECTORY.
# shellcheck shell=bash

# The command line's grammar, read from `korva --help` of the korva being
# completed, so that the completion offers what that korva takes, never a
# stale list. One line for each Usage line: "form", the form's own option
# (empty for the menu's form, "korva [--locked] ... [DIRECTORY]"), the names
# of the values that follow it ("LETTER DESCRIPTION COMMAND"), the options
# it allows in brackets (OPTION or OPTION=VALUE) and whether it takes a
# DIRECTORY at the end; then one line "alone OPTION" for each option of the
# option column that no Usage line names (--help, --version): those stand
# alone. Fields are split by "|".
_korva_grammar() {
  "$1" --help 2>/dev/null | awk '
    /^Usage: korva / { sub(/^Usage: /, ""); in_usage = 1 }
    in_usage && !/^ *korva( |$)/ { in_usage = 0 }
    in_usage {
      sub(/^ *korva */, "")
      mode = ""; values = ""; options = ""; directory = "no"
      count = split($0, words, / +/)
      for (i = 1; i <= count; i++) {
        word = words[i]
        if (word == "[DIRECTORY]") {
          directory = "yes"
        } else if (word ~ /^\[-/) {
          gsub(/[][]/, "", word)
          if (i < count && words[i + 1] ~ /^[A-Z][A-Z_]*\]$/) {
            inner = words[++i]; gsub(/[][]/, "", inner); word = word "=" inner
          }
          options = options " " word; named[word] = 1; sub(/=.*/, "", word); named[word] = 1
        } else if (word ~ /^--?[a-z]/ && mode == "") {
          mode = word; named[word] = 1
        } else if (word ~ /^[A-Z][A-Z_]*$/ && mode != "") {
          values = values " " word
        }
      }
      print "form|" mode "|" values "|" options "|" directory
      next
    }
    # The option column: a few blanks, then the options and their value.
    match($0, /^ +-/) && RLENGTH <= 5 {
      column = $0; sub(/^ +/, "", column); sub(/  .*/, "", column)
      count = split(column, names, /, /)
      for (i = 1; i <= count; i++) {
        name = names[i]; sub(/ .*/, "", name)
        if (name != "--" && !(name in named)) { print "alone|" name }
      }
    }'
}

# _korva_directories WORD MAY_START_WITH_DASH: the directories that WORD
# begins. Where korva would read a word that begins with "-" as an option,
# such a directory is offered as ./NAME.
_korva_directories() {
  local name
  compopt -o filenames 2>/dev/null
  while IFS= read -r name; do
    if [[ $name == -* && $2 != yes ]]; then
      name=./$name
    fi
    COMPREPLY+=("$name")
  done < <(compgen -d -- "$1")
}

# _korva_value NAME WORD MAY_START_WITH_DASH: what may stand for a value
# called NAME in the Usage lines.
_korva_value() {
  case $1 in
    DIRECTORY) _korva_directories "$2" "$3" ;;
    LETTER) mapfile -t COMPREPLY < <(compgen -W "A B C D E F G H I J" -- "$2") ;;
    NAME | USER) mapfile -t COMPREPLY < <(compgen -u -- "$2") ;;
  esac
}

_korva() {
  local current=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  local -a form_mode=() form_values=() form_options=() form_directory=() alone=()
  local kind a b c d
  while IFS='|' read -r kind a b c d; do
    if [ "$kind" = form ]; then
      form_mode+=("$a")
      form_values+=("$b")
      form_options+=("$c")
      form_directory+=("$d")
    else
      alone+=("$a")
    fi
  done < <(_korva_grammar "${COMP_WORDS[0]}")
  [ ${#form_mode[@]} -gt 0 ] || return

  # What the words before the cursor hold: the form chosen by its option
  # (the menu's form, the first, until one is), the options given, the words
  # that are no option (the form's values, then its DIRECTORY), and whether
  # the next word is the value of a bracketed option.
  local form=0 has_mode=no option_value="" operands=0 options_over=no
  # previous_is_mode: the word before the cursor is a form's option that a
  # value follows.
  local previous_is_mode=no i j word option
  local -a used=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    previous_is_mode=no
    if [ -n "$option_value" ]; then
      option_value=""
    elif [ $options_over = yes ] || [[ $word != -?* ]]; then
      ((operands++))
    elif [ "$word" = -- ]; then
      options_over=yes
    else
      used+=("$word")
      for j in "${!form_mode[@]}"; do
        if [ -n "${form_mode[j]}" ] && [ "$word" = "${form_mode[j]}" ]; then
          form=$j
          has_mode=yes
          [ -n "${form_values[j]}" ] && previous_is_mode=yes
        elif [ -n "${form_mode[j]}" ] && [[ $word == "${form_mode[j]}="* ]]; then
          form=$j
          has_mode=yes
          ((operands++)) # its first value, given with "="
        fi
      done
      for option in ${form_options[form]}; do
        if [[ $option == "$word="* ]]; then
          option_value=${option#*=}
        fi
      done
    fi
  done
  for word in "${used[@]}"; do
    for option in "${alone[@]}"; do
      [ "$word" = "$option" ] && return # help and version end the line
    done
  done
  if [ -n "$option_value" ]; then
    _korva_value "$option_value" "$current" no
    return
  fi

  # The word the cursor is on, if it is no option: the form's next value,
  # or its DIRECTORY. The value right after the form's option, and any word
  # after --, may begin with "-".
  local -a values
  read -ra values <<<"${form_values[form]}"
  local wanted=""
  if [ "$operands" -lt ${#values[@]} ]; then
    wanted=${values[operands]}
  elif [ "$operands" -eq ${#values[@]} ] && [ "${form_directory[form]}" = yes ]; then
    wanted=DIRECTORY
  fi
  local may_dash=no
  if [ $options_over = yes ] || [ $previous_is_mode = yes ]; then
    may_dash=yes
  fi
  if [ $options_over = yes ] || [[ $current != -* ]]; then
    [ -n "$wanted" ] && _korva_value "$wanted" "$current" $may_dash
    return
  fi
  if [ $previous_is_mode = yes ] && [ -n "$wanted" ]; then
    _korva_value "$wanted" "$current" yes
  fi

  # Options: those of the form on the line not given yet; on a line with no
  # option yet, every form's own option too, and on an empty line those that
  # stand alone.
  local -a offered=()
  for option in ${form_options[form]}; do
    option=${option%%=*}
    [[ " ${used[*]} " == *" $option "* ]] || offered+=("$option")
  done
  if [ $has_mode = no ] && [ ${#used[@]} -eq 0 ]; then
    for j in "${!form_mode[@]}"; do
      [ -n "${form_mode[j]}" ] && offered+=("${form_mode[j]}")
    done
    [ "$operands" -eq 0 ] && offered+=("${alone[@]}")
  fi
  # "--" before a DIRECTORY that begins with "-"; right after the form's
  # option it would be taken for the option's value.
  if [ "$wanted" = DIRECTORY ] && [ $previous_is_mode = no ]; then
    offered+=(--)
  fi
  local -a options_offered
  mapfile -t options_offered < <(compgen -W "${offered[*]}" -- "$current")
  COMPREPLY+=("${options_offered[@]}")
}

complete -F _korva korva
