#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a user installs the library, and shows
# that a program outside the project builds and runs against it, found both with
# find_package and with pkg-config, and so does the example in the README; and that the
# installed manual page of g2ctl covers every subcommand of the installed g2ctl.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(dirname "$(find "$prefix" -name 'libg2.so.*.*' | head -n 1)")
soname=$(readelf -d "$lib"/libg2.so.*.* | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libg2.so.0" ] || { echo "SONAME is '$soname', not libg2.so.0"; exit 1; }
[ -f "$prefix/include/g2/g2.h" ] && [ -f "$prefix/include/g2/g2_file_patch.h" ] || { echo "public header missing"; exit 1; }
[ ! -e "$prefix/include/g2/chunk_fields.h" ] || { echo "an internal header was installed"; exit 1; }

expected=$work/expected
printf 'VA 1 type 12 at 0,0\n' >"$expected"

# find_package(g2 CONFIG)
cmake -S "$source/examples/list_modules" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/list_modules" "$source/docs/patch.pch2" >"$work/cmake.out"
grep -qxF -f "$expected" "$work/cmake.out" || { echo "find_package build printed:"; cat "$work/cmake.out"; exit 1; }

# pkg-config
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs g2)
# shellcheck disable=SC2086  # the flags are words
g++ "$source/examples/list_modules/list_modules.cpp" $flags -o "$work/pc-list_modules"
LD_LIBRARY_PATH="$lib" "$work/pc-list_modules" "$source/docs/patch.pch2" >"$work/pc.out"
cmp -s "$work/cmake.out" "$work/pc.out" || { echo "the two builds printed different lines"; exit 1; }

# The README's example, as it stands there, built and run the same way.
sed -n '/<!-- readme-example -->/,/^```$/p' "$source/README.md" | sed '1,2d;$d' >"$work/readme_example.cpp"
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++20 "$work/readme_example.cpp" $flags -o "$work/readme_example"
(cd "$work" && LD_LIBRARY_PATH="$lib" ./readme_example "$source/docs/patch.pch2" >"$work/readme.out")
grep -qx 'patch: module 1' "$work/readme.out" || { echo "the README example printed:"; cat "$work/readme.out"; exit 1; }
[ "$(head -c 1 "$work/copy.syx" | od -An -tx1 | tr -d ' ')" = f0 ] || { echo "the README example wrote no dump"; exit 1; }

# Every subcommand of the installed g2ctl has its section in the installed manual page.
g2ctl=$prefix/bin/g2ctl
"$g2ctl" --version | grep -q '^0\.' || { echo "g2ctl --version printed no version"; exit 1; }
page=$prefix/share/man/man1/g2ctl.1
subcommands=$("$g2ctl" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$subcommands" ] || { echo "g2ctl --help lists no subcommands"; exit 1; }
for subcommand in $subcommands; do
  grep -qx ".SS $subcommand" "$page" || { echo "g2ctl.1 lacks the subcommand $subcommand"; exit 1; }
done
echo "installed, found and run both ways; manual page covers: $(echo $subcommands)"
