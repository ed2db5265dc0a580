#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a user installs the library, moves the
# prefix elsewhere and shows that programs outside the project build and run against it
# alone: every program under examples/ (found with find_package and with pkg-config), the
# example in the README, and a program that includes the public headers beside <unistd.h>;
# that the public headers include no OS header and define no macro but their own; and
# that the installed manual page of g2ctl covers every subcommand of the installed g2ctl.
#
# Each folder under examples/ holds a CMakeLists.txt that makes a program named after the
# folder, and its sources. The program runs with G2_USB_LIBRARY naming the installed
# virtual G2 and the arguments of the folder's file args (its words, where @PATCH@ is the
# path of a sample patch file, @VIRTUAL_G2@ the path of the installed virtual G2 and
# @SOURCE@ the source tree; without the file: @PATCH@); it passes when it exits with 0
# (and prints every line of the folder's expected.txt, when there is one).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
# A command that fails without a word of its own still says where.
trap 'echo "install_test.sh: line $LINENO failed with status $?"' ERR

cmake --install "$build" --prefix "$work/first-prefix" >/dev/null
# The installed files must not lean on where they were installed from or to.
mv "$work/first-prefix" "$work/prefix"
prefix=$work/prefix
include=$prefix/include
lib=$(dirname "$(find "$prefix" -name 'libg2synth.so.*.*' | head -n 1)")
soname=$(readelf -d "$lib"/libg2synth.so.*.* | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libg2synth.so.0" ] || fail "SONAME is '$soname', not libg2synth.so.0"
[ "$(ls "$include")" = g2synth ] || fail "include/ holds more than g2synth/: $(ls "$include")"
for header in g2.h usb.h sharing.h g2_file_patch.h g2_usb_slot.h g2_usb_patch.h g2_usb_performance.h \
              request_outcome.h g2_device_select.h g2_version.h; do
  [ -f "$include/g2synth/$header" ] || fail "public header $header missing"
done
for header in chunk_fields.h worker_thread.h object_pool.h locked_list.h lib_usb_binding.h param_upd_buffer.h \
              request_match.h sharing_protocol.h client_send_message.h g2_response_reader.h g2_usb_parts.h; do
  [ ! -e "$include/g2synth/$header" ] || fail "the internal header $header was installed"
done
# The library exports its public API only: names of the namespace g2, none of them of the
# internals (threads, pool, sharing server, USB binding, parser).
exported=$(nm -DC --defined-only "$lib/libg2synth.so.0" | sed -E 's/^[0-9a-f]+ [A-Za-z] //')
others=$(grep -vE '^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to |void )?g2::' \
         <<<"$exported" || true)
[ -z "$others" ] || fail "libg2synth.so exports names outside g2::: $(head -n 5 <<<"$others")"
internal=$(grep -E '^([a-z -]+ (for|to) )?g2::(TWorkerThread|TObjectPool|TLockedList|TG2Server|TClientContext|TG2ClientLink|TLibUSBBinding|TG2ResponseReader|TParamUpdBuffer|TRequestMatch|LibUSB)(::|\(|$)' \
           <<<"$exported" || true)
[ -z "$internal" ] || fail "libg2synth.so exports internals: $(head -n 5 <<<"$internal")"
if grep -rlF -e "$build" -e "$source" "$include" "$lib/cmake" "$lib/pkgconfig"; then
  fail "installed files above name the build or the source tree"
fi
export PKG_CONFIG_PATH=$lib/pkgconfig
pc_cflags=$(pkg-config --cflags g2synth)
# shellcheck disable=SC2086  # the flags are words
set -- $pc_cflags
[ $# = 1 ] && [ "$(realpath -m "${1#-I}")" = "$include" ] || fail "pkg-config --cflags gives '$pc_cflags', not -I$include"
pc_libs=$(pkg-config --libs g2synth)

# Compiles with the installed headers and library only: every header of the project that
# the compiler read (-H lists them) lies under the prefix.
compile() {  # compile OUTPUT SOURCE... [-- EXTRA_FLAGS...]
  local output=$1 sources=() extra=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do sources+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; extra=("$@"); }
  # shellcheck disable=SC2086  # the flags are words
  g++ -std=c++20 "${extra[@]}" "${sources[@]}" $pc_cflags $pc_libs -H -o "$output" 2>"$output.log" ||
    fail "$output did not build: $(grep -v '^\.' "$output.log")"
  if grep -E "^\.+ ($build|$source)/" "$output.log"; then
    fail "$output was compiled with the headers above from outside the prefix"
  fi
}
# Runs a program built against the installed library and checks that it loaded that one.
run_installed() {  # run_installed PROGRAM ARGS...
  local libraries  # taken whole first: grep -q in a pipe may cut it, which pipefail reports
  libraries=$(LD_LIBRARY_PATH=$lib ldd "$1")
  grep -qF "libg2synth.so.0 => $lib/" <<<"$libraries" || fail "$1 does not load the installed library"
  LD_LIBRARY_PATH=$lib G2_USB_LIBRARY=$lib/g2synth/libvirtualg2.so "$@"
}

sample=$source/docs/patch.pch2
examples=$(find "$source/examples" -mindepth 1 -maxdepth 1 -type d | sort)
[ -n "$examples" ] || fail "no examples"
for folder in $examples; do
  name=$(basename "$folder")
  cp -r "$folder" "$work/src-$name"
  words="@PATCH@"
  [ -f "$folder/args" ] && words=$(cat "$folder/args")
  args=()
  for word in $words; do
    word=${word//@PATCH@/$sample}
    word=${word//@SOURCE@/$source}
    args+=("${word//@VIRTUAL_G2@/$lib/g2synth/libvirtualg2.so}")
  done
  # find_package(g2synth CONFIG)
  cmake -S "$work/src-$name" -B "$work/cmake-$name" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/cmake-$name" >/dev/null
  (cd "$work/cmake-$name" && run_installed "./$name" "${args[@]}") >"$work/$name.cmake.out" ||
    fail "$name (find_package) failed: $(cat "$work/$name.cmake.out")"
  # pkg-config, with AddressSanitizer in the program
  compile "$work/pc-$name" "$work/src-$name"/*.cpp -- -fsanitize=address,undefined -fno-sanitize-recover=all -g
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 run_installed "./pc-$name" "${args[@]}") >"$work/$name.pc.out" ||
    fail "$name (pkg-config, ASan) failed: $(cat "$work/$name.pc.out")"
  if [ -f "$folder/expected.txt" ]; then
    for out in "$work/$name.cmake.out" "$work/$name.pc.out"; do
      grep -qxF -f "$folder/expected.txt" "$out" || fail "$name printed: $(cat "$out")"
      [ "$(grep -cxF -f "$folder/expected.txt" "$out")" -ge "$(grep -c . "$folder/expected.txt")" ] ||
        fail "$name printed not every line of expected.txt: $(cat "$out")"
    done
  fi
done

# The README's example, as it stands there.
sed -n '/<!-- readme-example -->/,/^```$/p' "$source/README.md" | sed '1,2d;$d' >"$work/readme_example.cpp"
compile "$work/readme_example" "$work/readme_example.cpp"
(cd "$work" && run_installed ./readme_example "$sample" >"$work/readme.out")
grep -qx 'patch: module 1' "$work/readme.out" || fail "the README example printed: $(cat "$work/readme.out")"
[ "$(head -c 1 "$work/copy.syx" | od -An -tx1 | tr -d ' ')" = f0 ] || fail "the README example wrote no dump"

# The public headers leave a program's namespace alone: they include the standard C++
# headers and each other only (no OS header), R_OK is the system's, and the only macros
# they define are their own.
if grep -HnE '^#include' "$include"/g2synth/*.h | grep -vE '#include <(g2synth/[a-z0-9_]+\.h|[a-z_]+)>'; then
  fail "public headers include the headers above"
fi
unexported=$(awk -f "$source/tests/install/export_check.awk" "$include"/g2synth/*.h)
[ -z "$unexported" ] || fail "public declarations without G2SYNTH_EXPORT: $unexported"
compile "$work/public_face" "$source/tests/install/public_face.cpp"
run_installed "$work/public_face" || fail "public_face failed"
every_header=$(cd "$include" && find g2synth -name '*.h' | sort | sed 's/.*/#include <&>/')
standard=$(cat "$include"/g2synth/*.h | grep -oE '^#include <[a-z_]+>' | sort -u)
macros() { g++ -std=c++20 -I"$include" -dM -E -x c++ - | sort; }
extra=$(comm -13 <(echo "$standard" | macros) <(printf '%s\n%s\n' "$standard" "$every_header" | macros) |
        grep -v '^#define G2SYNTH_' || true)
[ -z "$extra" ] || fail "the public headers define macros of other names: $extra"

# Every subcommand of the installed g2ctl has its section in the installed manual page.
g2ctl=$prefix/bin/g2ctl
grep -q '^0\.' <<<"$("$g2ctl" --version)" || fail "g2ctl --version printed no version"
page=$(zcat "$prefix/share/man/man1/g2ctl.1.gz")
subcommands=$("$g2ctl" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$subcommands" ] || fail "g2ctl --help lists no subcommands"
for subcommand in $subcommands; do
  grep -qx ".SS $subcommand" <<<"$page" || fail "g2ctl.1 lacks the subcommand $subcommand"
done
echo "installed; built and ran both ways: $(basename -a $examples | tr '\n' ' ')and the README example; manual page covers: $(echo $subcommands)"
