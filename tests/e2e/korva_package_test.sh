#!/usr/bin/env bash
# The Debian package, as `make package` builds it: its name, its files, its
# control fields (the dependencies those of the libraries the programs link:
# the system's C library and libtinfo, the C++ runtime linked in), the
# copyright file in Debian's machine-readable form and the changelog made
# from CHANGELOG.md, lintian's verdict (no error, no warning), stripped
# programs, and an install with dpkg into a root directory of its own (the
# machine's own packages are not touched) where the installed korva runs
# its menu, then a removal that warns of an account whose login shell korva
# is and leaves no file behind.
# Usage: bash korva_package_test.sh BUILD_DIR
set -euo pipefail

# shellcheck source=SCRIPTDIR/tmux_harness.sh
source "$(dirname "$0")/tmux_harness.sh"
harness_start korva_package_test "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for tool in cpack:cmake dpkg:dpkg dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev \
  readelf:binutils lintian:lintian; do
  needs_tool korva_package_test "${tool%%:*}" "${tool#*:}"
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
# depends_on NAME: whether Depends names the package NAME, with or without a
# version ("libasan8", "libc6 (>= 2.34)") or an architecture ("libc6:amd64").
depends_on() {
  local entry name
  while IFS= read -r entry; do
    name=${entry%% *}
    name=${name%%:*}
    [ "$name" = "$1" ] && return 0
  done < <(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//')
  return 1
}
for program in korva korva-menu; do
  for library in $(ldd "$build_dir/$program" | awk '$3 ~ /^\// {print $3}'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")")
    owner=${owner%%:*}
    depends_on "$owner" ||
      fail "$program links $library of $owner, but Depends is: $depends"
  done
done
# The build the package is made of: the programs as a Debian package wants
# them, or the fully static or sanitizer build of the CMake options.
cache_option() { sed -n "s/^$1:BOOL=//p" "$build_dir/CMakeCache.txt"; }
is_packaged_build=true
if [ "$(cache_option KORVA_STATIC)" = ON ] || [ "$(cache_option KORVA_SANITIZE)" = ON ]; then
  is_packaged_build=false
fi
if $is_packaged_build; then
  for program in korva korva-menu; do
    # The C++ runtime is inside the programs, not a dependency.
    if ldd "$build_dir/$program" | grep -qE 'libstdc\+\+|libgcc_s'; then
      fail "$program links the C++ runtime as a shared library"
    fi
  done
  for package in libc6 libtinfo6; do
    depends_on "$package" || fail "Depends does not name $package: $depends"
  done
fi

expected_files="./usr/bin/korva
./usr/libexec/korva/korva-menu
./usr/share/bash-completion/completions/korva
./usr/share/doc/korva/changelog.gz
./usr/share/doc/korva/copyright
./usr/share/korva/KORVA.HLP
./usr/share/lintian/overrides/korva
./usr/share/man/man1/korva.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected_files" ] ||
  fail "the package holds other files: $(diff <(echo "$expected_files") <(echo "$files"))"

# lintian, Debian's own checker: no error and no warning (information
# tags, such as bindnow left off for a quicker start, are allowed).
if $is_packaged_build; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -qE '^[EW]: ' "$work/lintian.log"; then
    fail "lintian finds errors or warnings in the package: $(cat "$work/lintian.log")"
  fi
fi

# dpkg with a database of its own under root/; the maintainer scripts run
# outside it, told of it by DPKG_ROOT, since the root holds no shell. dpkg
# wants ldconfig and start-stop-daemon on PATH, which an ordinary user's
# PATH lacks (/sbin, /usr/sbin).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
in_root() {
  PATH="$PATH:/usr/sbin:/sbin" \
    dpkg --root="$root" --log="$work/dpkg-history.log" --force-not-root \
    --force-script-chrootless "$@" \
    >>"$work/dpkg.log" 2>&1
}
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

# The copyright file: Debian's machine-readable form, the project's licence.
copyright="$root/usr/share/doc/korva/copyright"
head -1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable form: $(head -1 "$copyright")"
grep -qx 'Copyright: 2026 the Korva authors' "$copyright" ||
  fail "the copyright file names no copyright holder"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no licence"
grep -qF " $(sed -n 5p "$source_dir/LICENSE")" "$copyright" ||
  fail "the copyright file does not hold the licence text of LICENSE"

# The changelog: Debian's form, made from CHANGELOG.md, the newest version
# first and the package's own.
changelog=$(gzip -dc "$root/usr/share/doc/korva/changelog.gz")
[ "$(head -1 <<<"$changelog")" = "korva ($version) unstable; urgency=medium" ] ||
  fail "the changelog starts with: $(head -1 <<<"$changelog")"
[ "$(grep -c '^korva (' <<<"$changelog")" = "$(grep -c '^## ' "$source_dir/CHANGELOG.md")" ] ||
  fail "the changelog does not hold every version of CHANGELOG.md"
grep -qE '^ -- .+ <.+>  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} 00:00:00 \+0000$' <<<"$changelog" ||
  fail "the changelog has no maintainer line with a date: $changelog"

# The packaged korva finds the packaged menu program relative to itself.
"$root/usr/bin/korva" --init "$work/menu" >/dev/null
start_program "$root/usr/bin/korva $work/menu"
wait_until 30 shows "QEV  DATA  SYSTEMS" ||
  fail "the packaged korva showed no menu within 30s"
send_keys F7
wait_for_exit
[ "$status" = 0 ] || fail "the packaged korva ended with $status after F7"

# The root's accounts: one with korva as its login shell, one without.
mkdir "$root/etc"
printf '%s\n' 'korvaop:x:5001:5001::/srv/operators:/usr/bin/korva' \
  'plain:x:5002:5002::/home/plain:/bin/sh' >"$root/etc/passwd"
: >"$work/dpkg.log"
in_root -r korva || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
grep -q "korva: warning: korva is the login shell of korvaop, who cannot log in" \
  "$work/dpkg.log" || fail "no warning of korvaop's shell on removal: $(cat "$work/dpkg.log")"
rm -r "$root/etc"
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || fail "removing the package left: $left"

harness_end
