#!/usr/bin/env bash
# The shipped programs hold no test double: no name that a header of
# tests/support declares (its classes, structs, enums and functions, each
# with its namespace) is among the symbols of korva or korva-menu. The names
# are read from the headers themselves, so a new double is looked for as
# soon as it is written.
# Usage: bash programs_hold_no_double_test.sh BUILD_DIR SUPPORT_DIR
set -euo pipefail
build=$1
support=$2

# The names one header declares at namespace scope, each with the
# namespace: in the house's layout a namespace's declarations start at the
# line's first column, members are indented, and a forward declaration ends
# with ";" on its line.
declared_names() {
  awk '
    /^namespace [A-Za-z_:]+ \{/ { namespace = $2; next }
    namespace == "" { next }
    /^(class|struct|enum)[ ]/ && !/;[ ]*$/ {
      line = $0
      sub(/^enum[ ]+(class|struct)[ ]+/, "enum ", line)
      split(line, words, /[ :{]+/)
      if (words[2] != "" && words[2] != "final") print namespace "::" words[2]
      next
    }
    /^(namespace|using|template|typedef|#|}|\/\/)/ { next }
    /^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[A-Za-z_][A-Za-z0-9_]*\(/ {
      line = $0
      sub(/\(.*/, "", line)
      n = split(line, words, /[ *&]+/)
      name = words[n]
      if (name !~ /^operator/ && name !~ /::/) print namespace "::" name
    }
  ' "$1"
}

names=()
for header in "$support"/*.h; do
  found=$(declared_names "$header")
  [ -n "$found" ] ||
    { echo "no names read from $header: the test cannot look for them" >&2; exit 1; }
  mapfile -t -O "${#names[@]}" names <<<"$found"
done
pattern=$(printf '%s([^A-Za-z0-9_]|$)|' "${names[@]}")
pattern=${pattern%|}

for program in korva korva-menu; do
  [ -x "$build/$program" ] || { echo "no program $build/$program" >&2; exit 1; }
  symbols=$(nm -C "$build/$program")
  found=$(grep -E "$pattern" <<<"$symbols" || true)
  if [ -n "$found" ]; then
    echo "$program holds test doubles:" >&2
    echo "$found" | head -5 >&2
    exit 1
  fi
  # The check means something only while the symbols are there to be read.
  grep -q 'korva::' <<<"$symbols" ||
    { echo "$program has no korva symbols to look through" >&2; exit 1; }
done
echo "looked for ${#names[@]} names of tests/support in korva and korva-menu"
