#!/usr/bin/env bash
# Installs the Debian packages on a clean Debian bookworm (made with debootstrap into a
# folder, entered with chroot) beside the distribution's libg20 and libg2-dev, and shows
# that they work there as a user sees them:
#  - apt-get installs the library and the tools from the .deb files (the base system has
#    their dependencies: nothing is downloaded);
#  - a user who is not root, in the group audio (the udev rule's group), runs
#    g2ctl connect --virtual and gets the summary;
#  - the development package builds the README's example with pkg-config and with CMake,
#    and the program runs;
#  - the manual pages, the bash completion and the udev rule are where they belong, and
#    the ldconfig trigger runs on install and on removal;
#  - lintian's verdict on the packages (on this machine, when lintian is installed).
# Run by hand as root (debootstrap and chroot need it), not by CI: it takes minutes.
# Usage: clean_system_test.sh [PACKAGES_DIR]   (default build/packages, from scripts/package)
# G2_DEBOOTSTRAP_CACHE names the tarball of the base system (made on the first run and
# used again after; default ~/.cache/g2synth/bookworm-debootstrap.tgz); G2_CLEAN_ROOT the
# folder of the system (default a new folder under /tmp, removed at the end unless
# G2_KEEP_ROOT=1).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:-$source_dir/build/packages}" && pwd)
cache=${G2_DEBOOTSTRAP_CACHE:-$HOME/.cache/g2synth/bookworm-debootstrap.tgz}
mirror=${G2_DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=${G2_CLEAN_ROOT:-$(mktemp -d /tmp/g2synth-clean-system.XXXXXX)}
fail() { echo "clean_system_test: FAILED: $*" >&2; exit 1; }
step() { echo; echo "== $*"; }
[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"

# What the system needs besides the minimal base: the distribution's g2 graphics library
# (whose names ours must not clash with), the packages' dependencies, a compiler, CMake
# and pkg-config for the development package, and useradd.
include=libg20,libg2-dev,libusb-0.1-4,libpugixml1v5,g++,cmake,make,pkg-config,file,passwd
if [ ! -e "$cache" ]; then
  step "Fetching the base system once into $cache"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase --include=$include --make-tarball="$cache.part" bookworm "$root/make-tarball" "$mirror"
  mv "$cache.part" "$cache"
  rm -rf "$root/make-tarball"
fi

cleanup() {
  umount "$root/proc" 2>/dev/null || true
  if [ "${G2_KEEP_ROOT:-0}" != 1 ]; then rm -rf --one-file-system "$root"; else echo "The system stays in $root"; fi
}
trap cleanup EXIT
step "Unpacking a clean bookworm into $root"
chmod 755 "$root"  # its / (mktemp makes it 0700)
debootstrap --variant=minbase --include=$include --unpack-tarball="$cache" bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -n 20 "$root.log"; fail "debootstrap"; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
apt_get() { in_root apt-get -o Dpkg::Use-Pty=0 "$@"; }
as_user() { chroot --userspec=g2user:g2user --groups=audio "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/g2user LC_ALL=C.UTF-8 "$@"; }

mkdir -p "$root/tmp/packages"
cp "$packages"/*.deb "$root/tmp/packages/"
deb() { basename "$(ls "$packages"/"$1"_*.deb)"; }

step "apt-get install the library and the tools beside libg20, without a download"
in_root dpkg-query -W -f '${Package} ${Version}\n' libg20 libg2-dev
apt_get install -y "/tmp/packages/$(deb libg2synth0)" "/tmp/packages/$(deb g2synth-tools)" | tee "$root/tmp/install.log"
grep -q "Processing triggers for libc-bin" "$root/tmp/install.log" || fail "the ldconfig trigger did not run on install"
grep -q "^Get:[0-9]* http" "$root/tmp/install.log" && fail "apt-get downloaded a package"
for path in /usr/lib/libg2.so.0 /usr/include/g2.h /usr/bin/g2ctl /usr/lib/x86_64-linux-gnu/libg2synth.so.0 \
            /usr/lib/x86_64-linux-gnu/g2synth/libvirtualg2.so /usr/lib/udev/rules.d/60-g2synth.rules \
            /usr/share/man/man1/g2ctl.1.gz /usr/share/bash-completion/completions/g2ctl \
            /usr/share/doc/g2synth-tools/copyright /usr/share/doc/libg2synth0/changelog.gz; do
  [ -e "$root$(readlink -m "$path")" ] || [ -e "$root$path" ] || fail "$path is missing"
done
in_root ldconfig -p | grep -F "libg2synth.so.0 " || fail "ldconfig does not know libg2synth.so.0"
in_root dpkg-query -W -f '${Package} ${Version} ${Installed-Size} KiB\n' libg2synth0 g2synth-tools libg20

step "The udev rule (the virtual G2 needs no device node; no udev runs in a chroot)"
cat "$root/usr/lib/udev/rules.d/60-g2synth.rules"

step "g2ctl connect --virtual as a user who is not root, in the group audio"
in_root useradd --create-home --groups audio g2user
as_user id
as_user /usr/bin/g2ctl connect --virtual | tee "$root/tmp/connect.txt" | tail -n 6
grep -q "^Synth: " "$root/tmp/connect.txt" && grep -q "^Slot D: " "$root/tmp/connect.txt" ||
  fail "g2ctl connect --virtual printed no summary"
as_user /usr/bin/g2ctl --version

step "Bash completion of the installed g2ctl"
completed=$(as_user bash -c '. /usr/share/bash-completion/completions/g2ctl; COMP_WORDS=(g2ctl co); COMP_CWORD=1; _g2ctl; echo "${COMPREPLY[*]}"')
echo "g2ctl co<TAB>: $completed"
[ "$completed" = "connect convert" ] || fail "completion gave: $completed"

step "The manual page"
zcat "$root/usr/share/man/man1/g2ctl.1.gz" | grep '^\.SH'

step "The development package builds the README's example (pkg-config and CMake)"
apt_get install -y "/tmp/packages/$(deb libg2synth-dev)" >/dev/null
work=/home/g2user/example
mkdir -p "$root$work"
awk '/<!-- readme-example -->/ {found = 1; next} found && /^```cpp/ {inside = 1; next}
     inside && /^```/ {exit} inside {print}' "$source_dir/README.md" >"$root$work/example.cpp"
[ -s "$root$work/example.cpp" ] || fail "no example in the README"
cp "$source_dir/docs/patch.pch2" "$root$work/patch.pch2"
cat >"$root$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(example CXX)
find_package(g2synth CONFIG REQUIRED)
add_executable(example example.cpp)
target_link_libraries(example PRIVATE g2synth::g2synth)
EOF
in_root chown -R g2user:g2user "$work"
as_user sh -c "cd $work && g++ -std=c++20 example.cpp \$(pkg-config --cflags --libs g2synth) -o example-pc && ./example-pc patch.pch2" |
  tee "$root/tmp/example.txt" | head -n 3
grep -q ": module " "$root/tmp/example.txt" || fail "the pkg-config build of the example printed no module"
as_user sh -c "cd $work && cmake -S . -B build >/dev/null && cmake --build build >/dev/null && build/example patch.pch2" | head -n 3
[ -s "$root$work/copy.syx" ] || fail "the example wrote no copy.syx"

step "Removal runs the ldconfig trigger again and leaves libg20"
apt_get remove -y libg2synth0 | tee "$root/tmp/remove.log" | tail -n 3
grep -q "Processing triggers for libc-bin" "$root/tmp/remove.log" || fail "the ldconfig trigger did not run on removal"
[ -e "$root/usr/lib/libg2.so.0" ] || fail "libg20 lost its library"

if command -v lintian >/dev/null; then
  step "lintian on the packages"
  lintian "$packages"/*.deb "$packages"/*.ddeb && echo "lintian: no errors or warnings"
fi
echo
echo "clean_system_test: passed"
