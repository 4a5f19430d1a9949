#!/usr/bin/env bash
# The version rule as the README states it: project() in CMakeLists.txt
# sets it; configuring stops, with one message naming every place left
# behind (CHANGELOG.md's newest entry, the man page's title line, the
# README's package name), when any names another; once all four agree it
# configures. On a copy of the source tree, configured only.
# Usage: bash version_check_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start version_check_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tree="$work/source"
mkdir "$tree"
tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude='./.git' \
  -cf - . | tar -C "$tree" -xf -
version=$(sed -n 's/^project(korva VERSION \([0-9.]*\) .*/\1/p' "$tree/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
next="$version.1"

configure() { cmake -S "$tree" -B "$work/build" -DKORVA_TESTS=OFF >"$work/configure.log" 2>&1; }

fail_context="only CMakeLists.txt changed"
sed -i "s/^project(korva VERSION $version /project(korva VERSION $next /" "$tree/CMakeLists.txt"
if configure; then
  fail "configuring went on with version $next in CMakeLists.txt alone"
fi
said=$(tr -s ' \n' ' ' <"$work/configure.log")
[ "$(grep -c "CMake Error" "$work/configure.log")" = 1 ] ||
  note_failure "not one message: $(cat "$work/configure.log")"
for place in "CHANGELOG.md:" "doc/korva.1:" "README.md:"; do
  [[ $said == *"$place"* ]] || note_failure "the message does not name $place: $said"
done
[[ $said == *"sets version $next"* ]] || note_failure "the message does not name $next: $said"

fail_context="all four changed"
sed -i "0,/^## /s/^## /## $next (2027-01-01)\n\n- A release.\n\n## /" "$tree/CHANGELOG.md"
sed -i "1s/\"korva $version\"/\"korva $next\"/" "$tree/doc/korva.1"
sed -i "s/korva_${version}_/korva_${next}_/g" "$tree/README.md"
configure || fail "configuring stopped with all four at $next: $(cat "$work/configure.log")"

harness_end
