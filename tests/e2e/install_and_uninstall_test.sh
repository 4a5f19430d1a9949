#!/usr/bin/env bash
# `cmake --install --strip` into a prefix that has an empty bin/ and
# share/man/ already: the stripped programs, the help text, the manual
# page, the bash completion, the licence, the changelog and the lintian
# override land where they belong (and nothing else), the installed korva
# finds the installed menu by itself and its --init names it by the path it
# was started by, and the uninstall target then takes every file away
# again, and every directory that the install made, but not those that were
# there before. Then an install into a prefix that does not exist yet, with
# another's file put beside korva's: uninstalled, only what holds that file
# stays.
# Usage: bash install_and_uninstall_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start install_and_uninstall_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$work/prefix"

# cmake --install writes BUILD_DIR/install_manifest.txt and
# install_directories.txt, the lists that the uninstall target reads: those
# of the user's own install are put back whatever happens here.
manifest="$build_dir/install_manifest.txt"
directory_list="$build_dir/install_directories.txt"
for list in "$manifest" "$directory_list"; do
  if [ -e "$list" ]; then
    cp -p "$list" "$work/user_${list##*/}"
  fi
done
restore_manifest() {
  local list
  for list in "$manifest" "$directory_list"; do
    if [ -e "$work/user_${list##*/}" ]; then
      cp -p "$work/user_${list##*/}" "$list"
    else
      rm -f "$list"
    fi
  done
}
at_exit 'restore_manifest'

mkdir -p "$prefix/bin" "$prefix/share/man"
tree_of() { (cd "$1" && find . | sort); }
before=$(tree_of "$prefix")
cmake --install "$build_dir" --prefix "$prefix" --strip >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
# What the README's list says the install writes, and nothing more.
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
listed="bin/korva
libexec/korva/korva-menu
share/bash-completion/completions/korva
share/doc/korva/changelog.gz
share/doc/korva/copyright
share/korva/KORVA.HLP
share/lintian/overrides/korva
share/man/man1/korva.1.gz"
[ "$installed" = "$listed" ] ||
  fail "the install wrote other files than listed: $(diff <(echo "$listed") <(echo "$installed"))"
for file in $listed; do
  grep -qF "\`$file\`" "$source_dir/README.md" ||
    note_failure "the README's list of installed files lacks $file"
done

for file in bin/korva libexec/korva/korva-menu; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
  if readelf -S "$prefix/$file" | grep -qE '\.symtab|\.debug_'; then
    fail "$file is installed with its symbols (not stripped)"
  fi
done
cmp -s "$prefix/share/korva/KORVA.HLP" "$source_dir/data/KORVA.HLP" ||
  fail "share/korva/KORVA.HLP is not the help text"
gzip -dc "$prefix/share/man/man1/korva.1.gz" | cmp -s - "$source_dir/doc/korva.1" ||
  fail "share/man/man1/korva.1.gz is not the manual page"
cmp -s "$prefix/share/bash-completion/completions/korva" \
  "$source_dir/packaging/korva.bash" ||
  fail "share/bash-completion/completions/korva is not the bash completion"
for file in share/doc/korva/copyright share/doc/korva/changelog.gz; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
"$prefix/bin/korva" --version | grep -qx "korva [0-9.]*" ||
  fail "the installed korva does not tell its version"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$source_dir/doc/korva.1" 2>&1)
  [ -z "$warnings" ] || fail "the manual page has roff warnings: $warnings"
fi
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -T lint -W all "$source_dir/doc/korva.1" 2>&1)
  [ -z "$warnings" ] || fail "mandoc finds fault with the manual page: $warnings"
fi

# --init copies the installed help text, so a site changes it in one place;
# where the installation has none, the built-in copy.
"$prefix/bin/korva" --init "$work/as_installed" >/dev/null
cmp -s "$work/as_installed/KORVA.HLP" "$source_dir/data/KORVA.HLP" ||
  fail "--init did not write the help text as installed"
printf 'Call the desk on 4711.\r\n' >"$prefix/share/korva/KORVA.HLP"
"$prefix/bin/korva" --init "$work/site" >/dev/null
[ "$(cat "$work/site/KORVA.HLP")" = $'Call the desk on 4711.\r' ] ||
  fail "--init did not copy the site's help text: $(cat -A "$work/site/KORVA.HLP")"
cp "$source_dir/data/KORVA.HLP" "$prefix/share/korva/KORVA.HLP"

# The installed korva runs the installed menu on an --init directory; the
# hint of --init names korva as it was started, not on PATH.
said=$("$prefix/bin/korva" --init "$work/menu")
[ "$said" = "korva: made a menu in $work/menu; start it with: $prefix/bin/korva $work/menu" ] ||
  fail "--init's hint is: $said"
start_program "$prefix/bin/korva $work/menu"
wait_until 30 shows "QEV  DATA  SYSTEMS" ||
  fail "the installed korva showed no menu within 30s"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "the installed korva ended with $status after F7"

# The uninstall target removes every file the install wrote and every
# directory it made: what is left is what was there before.
cmake --build "$build_dir" --target uninstall >"$work/uninstall.log" ||
  { cat "$work/uninstall.log"; fail "the uninstall target failed"; }
after=$(tree_of "$prefix")
[ "$after" = "$before" ] ||
  fail "the uninstall did not leave the prefix as it was (< before, > after): $(diff <(echo "$before") <(echo "$after"))"
[ ! -e "$manifest" ] || fail "the uninstall target left its manifest behind"
[ ! -e "$directory_list" ] ||
  fail "the uninstall target left its list of directories behind"

# A prefix that is not there at all: the install makes it and the
# directories above it, and the uninstall takes them away, all but those
# that hold another's file.
fail_context="a new prefix"
fresh="$work/fresh/usr"
cmake --install "$build_dir" --prefix "$fresh" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
mkdir "$fresh/share/doc/other"
echo mine >"$fresh/share/doc/other/notes"
cmake --build "$build_dir" --target uninstall >"$work/uninstall.log" ||
  { cat "$work/uninstall.log"; fail "the uninstall target failed"; }
left=$(tree_of "$work/fresh")
expected=$'.\n./usr\n./usr/share\n./usr/share/doc\n./usr/share/doc/other\n./usr/share/doc/other/notes'
[ "$left" = "$expected" ] || fail "the uninstall left: $left"
rm -r "$work/fresh"
cmake --install "$build_dir" --prefix "$fresh" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
cmake --build "$build_dir" --target uninstall >"$work/uninstall.log" ||
  { cat "$work/uninstall.log"; fail "the uninstall target failed"; }
[ ! -e "$work/fresh" ] || fail "the uninstall left: $(tree_of "$work/fresh")"
fail_context=""
if cmake --build "$build_dir" --target uninstall >"$work/again.log" 2>&1; then
  fail "a second uninstall, with nothing installed, succeeded"
fi
grep -q "nothing to uninstall" "$work/again.log" ||
  fail "a second uninstall did not say that nothing is installed: $(cat "$work/again.log")"

harness_end
