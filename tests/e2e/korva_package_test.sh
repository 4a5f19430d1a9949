#!/usr/bin/env bash
# The Debian package, as `make package` builds it: its name, its files, its
# control fields (the dependencies those of the libraries the programs link),
# stripped programs, and an install with dpkg into a root directory of its
# own (the machine's own packages are not touched) where the installed korva
# runs its menu, then a removal that leaves no file behind.
# Usage: bash korva_package_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_package_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (on Debian: apt-get install dpkg-dev)"
done

(cd "$build_dir" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version=$("$build_dir/korva" --version | sed -n 's/^korva //p')
arch=$(dpkg --print-architecture)
deb="$work/out/korva_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no korva_${version}_${arch}.deb; cpack made: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korva ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"

# Every shared library the programs link comes from a package that the
# package depends on.
depends=$(field Depends)
for program in korva korva-menu; do
  for library in $(ldd "$build_dir/$program" | awk '$3 ~ /^\// {print $3}'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")")
    owner=${owner%%:*}
    [[ ", $depends," == *", $owner "* ]] ||
      fail "$program links $library of $owner, but Depends is: $depends"
  done
done

expected_files="./usr/bin/korva
./usr/libexec/korva/korva-menu
./usr/share/bash-completion/completions/korva
./usr/share/korva/KORVA.HLP
./usr/share/man/man1/korva.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected_files" ] ||
  fail "the package holds other files: $(diff <(echo "$expected_files") <(echo "$files"))"

# dpkg with a database of its own under root/.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-not-root "$@" >>"$work/dpkg.log" 2>&1; }
in_root --force-depends -i "$deb" || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }

for file in usr/bin/korva usr/libexec/korva/korva-menu; do
  [ -x "$root/$file" ] || fail "$file is not installed as a program"
  if readelf -S "$root/$file" | grep -qE '\.symtab|\.debug_'; then
    fail "$file is installed with its symbols (not stripped)"
  fi
done
gzip -dc "$root/usr/share/man/man1/korva.1.gz" | cmp -s - "$source_dir/doc/korva.1" ||
  fail "the package's manual page is not doc/korva.1"
cmp -s "$root/usr/share/korva/KORVA.HLP" "$source_dir/data/KORVA.HLP" ||
  fail "the package's KORVA.HLP is not the help text"

# The packaged korva finds the packaged menu program relative to itself.
"$root/usr/bin/korva" --init "$work/menu" >/dev/null
start_program "$root/usr/bin/korva $work/menu"
wait_until 30 shows "QEV  DATA  SYSTEMS" ||
  fail "the packaged korva showed no menu within 30s"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "the packaged korva ended with $status after F7"

in_root -r korva || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || fail "removing the package left: $left"

harness_end
