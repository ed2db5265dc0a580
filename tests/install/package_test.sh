#!/usr/bin/env bash
# Makes the Debian package from a build and shows that it unpacks into a clean root
# with the library, its headers, CMake and pkg-config files, the programs, the virtual
# G2 and the manual pages, and that it depends on the system's packages.
# Usage: package_test.sh BUILD_DIR [OUTPUT_DIR]   (the .deb stays in OUTPUT_DIR when given)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${2:-$work}
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/g2_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/lib/libg2synth.so.0 usr/lib/libg2synth.so usr/include/g2synth/g2.h usr/lib/cmake/g2synth/g2synthConfig.cmake \
            usr/lib/pkgconfig/g2synth.pc usr/bin/g2ctl usr/lib/g2/libvirtualg2.so usr/share/man/man1/g2ctl.1; do
  [ -e "$root/$path" ] || { echo "$deb lacks /$path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libusb-0.1-4 libpugixml1v5 libstdc++6; do
  grep -q "$package" <<<"$depends" || { echo "Depends lacks $package: $depends"; exit 1; }
done
if [ -e "$build/src/tester/g2tester" ]; then
  [ -e "$root/usr/bin/g2tester" ] && [ -e "$root/usr/share/man/man1/g2tester.1" ] || { echo "$deb lacks the tester"; exit 1; }
  grep -q libqt6widgets6 <<<"$depends" || { echo "Depends lacks Qt: $depends"; exit 1; }
fi
# The programs link the library rather than carry a copy of it.
for program in usr/bin/g2ctl usr/bin/g2tester; do
  [ -e "$root/$program" ] || continue
  grep -q 'NEEDED.*\[libg2synth\.so\.0\]' <<<"$(readelf -d "$root/$program")" || { echo "/$program does not link libg2synth.so.0"; exit 1; }
done
# The unpacked g2ctl runs from the clean root and finds the virtual G2 beside it.
"$root/usr/bin/g2ctl" --version >/dev/null
echo "$(basename "$deb"): Depends: $depends"
