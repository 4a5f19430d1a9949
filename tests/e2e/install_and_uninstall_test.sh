#!/usr/bin/env bash
# `cmake --install --strip` into a fresh prefix: the stripped programs, the
# help text, the manual page and the bash completion land where they belong,
# the installed korva finds the installed menu by itself, and the uninstall
# target then takes every file away again.
# Usage: bash install_and_uninstall_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start install_and_uninstall_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$work/prefix"

# cmake --install writes BUILD_DIR/install_manifest.txt, the list that the
# uninstall target reads: a manifest of the user's own install is put back
# whatever happens here.
manifest="$build_dir/install_manifest.txt"
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$work/user_manifest.txt"
fi
restore_manifest() {
  if [ -e "$work/user_manifest.txt" ]; then
    cp -p "$work/user_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
}
trap 'rc=$?; restore_manifest; (exit $rc); harness_cleanup' EXIT

cmake --install "$build_dir" --prefix "$prefix" --strip >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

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

# The installed korva runs the installed menu on an --init directory.
"$prefix/bin/korva" --init "$work/menu" >/dev/null
start_program "$prefix/bin/korva $work/menu"
wait_until 30 shows "QEV  DATA  SYSTEMS" ||
  fail "the installed korva showed no menu within 30s"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "the installed korva ended with $status after F7"

# The uninstall target removes every file the install wrote, and korva's own
# directories; the shared ones (bin, share/man/man1, ...) may stay.
cmake --build "$build_dir" --target uninstall >"$work/uninstall.log" ||
  { cat "$work/uninstall.log"; fail "the uninstall target failed"; }
left=$(find "$prefix" ! -type d -o -type d -name korva)
[ -z "$left" ] || fail "the uninstall target left: $left"
[ ! -e "$manifest" ] || fail "the uninstall target left its manifest behind"
if cmake --build "$build_dir" --target uninstall >"$work/again.log" 2>&1; then
  fail "a second uninstall, with nothing installed, succeeded"
fi
grep -q "nothing to uninstall" "$work/again.log" ||
  fail "a second uninstall did not say that nothing is installed: $(cat "$work/again.log")"

harness_end
