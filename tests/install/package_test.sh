#!/usr/bin/env bash
# Makes the Debian packages from a build and checks them as a distribution would: each
# package holds its own files (at the multiarch paths) and no other's, the library
# package has its shlibs and the ldconfig trigger, the programs are stripped and their
# debug symbols are in the -dbgsym packages, the manual pages are compressed and have
# their sections, only the packages of the windows (tester, editor) need Qt, and the unpacked g2ctl runs and
# takes the virtual G2 unpacked with it.
# Usage: package_test.sh BUILD_DIR [OUTPUT_DIR]   (the packages stay in OUTPUT_DIR when
# given; it runs with gzip there, with xz, as distributions pack, in OUTPUT_DIR)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
if [ -n "${2:-}" ]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  compression=xz
else
  out=$work
  compression=gzip  # faster; the packages go away
fi
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
libdir=usr/$(cache CMAKE_INSTALL_LIBDIR)
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
major=${version%%.*}
runtime=libg2synth$major
tester=false
[ -e "$build/src/tester/g2tester" ] && tester=true

rm -f "$out"/*_"$version"_*.deb "$out"/*_"$version"_*.ddeb
(cd "$build" && cpack -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=$compression -B "$out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
rm -rf "$out/_CPack_Packages"  # the staging folder cpack leaves
arch=$(dpkg --print-architecture)
deb() { echo "$out/$1_${version}_$arch.deb"; }
packages=("$runtime" libg2synth-dev g2synth-tools)
$tester && packages+=(g2synth-tester g2synth-editor)
for package in "${packages[@]}"; do
  [ -e "$(deb "$package")" ] || fail "no package $(basename "$(deb "$package")") in $out: $(ls "$out")"
  dpkg-deb -x "$(deb "$package")" "$work/$package"
  dpkg-deb -e "$(deb "$package")" "$work/$package.control"
  dpkg-deb -c "$(deb "$package")" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./##' >"$work/$package.files"
done

# What each package must hold, and that no file is in two packages.
expect() {
  local package=$1
  shift
  for path in "$@"; do
    grep -qxF "$path" "$work/$package.files" || fail "$package lacks /$path"
  done
}
doc() { echo "usr/share/doc/$1/copyright usr/share/doc/$1/changelog.gz"; }
# shellcheck disable=SC2046
expect "$runtime" "$libdir/libg2synth.so.$version" "$libdir/libg2synth.so.$major" $(doc "$runtime")
# shellcheck disable=SC2046
expect libg2synth-dev "$libdir/libg2synth.so" usr/include/g2synth/g2.h usr/include/g2synth/usb.h \
  "$libdir/cmake/g2synth/g2synthConfig.cmake" "$libdir/pkgconfig/g2synth.pc" $(doc libg2synth-dev)
# shellcheck disable=SC2046
expect g2synth-tools usr/bin/g2ctl usr/share/man/man1/g2ctl.1.gz "$libdir/g2synth/libvirtualg2.so" \
  usr/lib/udev/rules.d/60-g2synth.rules usr/share/bash-completion/completions/g2ctl \
  usr/share/zsh/vendor-completions/_g2ctl $(doc g2synth-tools)
# shellcheck disable=SC2046
$tester && expect g2synth-tester usr/bin/g2tester usr/share/man/man1/g2tester.1.gz $(doc g2synth-tester)
# shellcheck disable=SC2046
$tester && expect g2synth-editor usr/bin/g2editor usr/share/man/man1/g2editor.1.gz $(doc g2synth-editor)
duplicates=$(for p in "${packages[@]}"; do cat "$work/$p.files"; done | sort | uniq -d)
[ -z "$duplicates" ] || fail "in more than one package: $duplicates"
grep -v "^$libdir/libg2synth\.so\.\|^usr/share/doc/" "$work/$runtime.files" &&
  fail "$runtime holds more than the library (a second SONAME could not be installed beside it)"

# Control fields: dependencies between the packages, shlibs, the ldconfig trigger.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for package in libg2synth-dev g2synth-tools; do
  grep -qF "$runtime (= $version)" <<<"$(field $package Depends)" || fail "$package does not depend on $runtime (= $version)"
done
grep -q libusb-0.1-4 <<<"$(field g2synth-tools Depends)" || fail "g2synth-tools does not depend on libusb-0.1-4"
for package in "${packages[@]}"; do
  depends=$(field "$package" Depends)
  if [ "$package" = g2synth-tester ] || [ "$package" = g2synth-editor ]; then
    grep -q libqt6widgets6 <<<"$depends" || fail "$package does not depend on Qt: $depends"
  else
    grep -q libqt6 <<<"$depends" && fail "$package depends on Qt: $depends"
  fi
  [ "$(field "$package" Description | sed -n 2p)" != "" ] || fail "$package has no extended description"
done
[ "$(cat "$work/$runtime.control/shlibs")" = "libg2synth $major $runtime (>= $version)" ] ||
  fail "shlibs of $runtime: $(cat "$work/$runtime.control/shlibs")"
[ "$(cat "$work/$runtime.control/triggers")" = "activate-noawait ldconfig" ] || fail "$runtime lacks the ldconfig trigger"
[ ! -e "$work/$runtime.control/postinst" ] || fail "$runtime calls ldconfig from postinst"
for package in "$runtime" libg2synth-dev; do
  [ "$(field $package Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done
changelog=$(zcat "$work/$runtime/usr/share/doc/$runtime/changelog.gz" | head -n 1)
[[ $changelog == "g2synth ($version) "* ]] || fail "the changelog's newest entry is not $version: $changelog"
grep -q '^Cflags:.*-std=' "$work/libg2synth-dev/$libdir/pkgconfig/g2synth.pc" && fail "g2synth.pc forces a C++ standard"

# Stripped programs and library, each with its debug symbols in the -dbgsym package.
for file in "$runtime/$libdir/libg2synth.so.$version" g2synth-tools/usr/bin/g2ctl g2synth-tools/$libdir/g2synth/libvirtualg2.so; do
  package=${file%%/*}
  description=$(file -b "$work/$file")
  grep -q ', stripped' <<<"$description" || fail "/${file#*/} is not stripped: $description"
  id=$(readelf -n "$work/$file" | sed -n 's/.*Build ID: //p')
  symbols=$(dpkg-deb -c "$out/$package-dbgsym_${version}_$arch.ddeb")
  grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$symbols" ||
    fail "$package-dbgsym lacks the debug symbols of /${file#*/}"
done
for program in g2synth-tools/usr/bin/g2ctl g2synth-tester/usr/bin/g2tester g2synth-editor/usr/bin/g2editor; do
  [ -e "$work/$program" ] || continue
  grep -q "NEEDED.*\[libg2synth\.so\.$major\]" <<<"$(readelf -d "$work/$program")" ||
    fail "/${program#*/} does not link libg2synth.so.$major"
done

# The manual pages: compressed, with every section a reader looks for.
for page in g2synth-tools/usr/share/man/man1/g2ctl.1.gz g2synth-tester/usr/share/man/man1/g2tester.1.gz; do
  [ -e "$work/$page" ] || continue
  sections=$(zcat "$work/$page" | sed -n 's/^\.SH //p' | tr -d '"')
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -qxF "$section" <<<"$sections" || fail "$(basename "$page") has no section $section"
  done
done

# The unpacked g2ctl runs on the unpacked library and loads the virtual G2 unpacked
# beside it, not the one of the build folder.
root=$work/root
for package in "$runtime" g2synth-tools; do dpkg-deb -x "$(deb "$package")" "$root"; done
LD_LIBRARY_PATH=$root/$libdir "$root/usr/bin/g2ctl" --version >/dev/null
loaded=$(LD_LIBRARY_PATH=$root/$libdir LD_DEBUG=files "$root/usr/bin/g2ctl" devices --virtual 2>&1 >/dev/null |
  sed -n 's/.*file=\([^ ]*libvirtualg2\.so\).*/\1/p' | head -n 1)
[ "$loaded" = "$root/$libdir/g2synth/libvirtualg2.so" ] || fail "the unpacked g2ctl loaded the virtual G2 from ${loaded:-nowhere}"
for package in "${packages[@]}"; do
  echo "$(basename "$(deb "$package")"): $(stat -c %s "$(deb "$package")") bytes, installed $(field "$package" Installed-Size) KiB"
done
