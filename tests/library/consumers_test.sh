#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds the example program
# of hoxen(3) as C99 against it, through pkg-config and through find_package
# (shared and static), and runs it: it must print what the page says.
# Also checks that the shared library exports the header's functions, each
# with its version, and builds a project that assembles its sources with
# hoxen_add_object.
# Usage: consumers_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The release's version, project()'s, which find_package asks for below.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# lib, or the architecture's directory below it, as the build's LIBDIR says.
libdir=$(dirname "$(find "$work/prefix" -name 'libhoxen.so.1' | head -n1)")

soname=$(objdump -p "$libdir/libhoxen.so.1" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libhoxen.so.1 ] || fail "soname is '$soname'"
# It exports the functions the header declares, each in a version node of
# hoxen.map (NAME@@HOXEN_1.0), and nothing else but the nodes' own names.
exported=$(nm -D --defined-only "$libdir/libhoxen.so.1" | awk '$2 != "A" { print $3 }' | sort)
unversioned=$(grep -v '^hoxen_[a-z0-9_]*@@HOXEN_[0-9.]*$' <<<"$exported" || true)
[ -z "$unversioned" ] || fail "the shared library exports names outside hoxen.map's version nodes: $unversioned"
declared=$(sed -n 's/^HOXEN_API .*[^a-z0-9_]\(hoxen_[a-z0-9_]*\)(.*/\1/p' "$root/library/include/hoxen/hoxen.h" | sort)
missing=$(comm -3 <(sed 's/@@.*//' <<<"$exported") <(echo "$declared"))
[ -z "$missing" ] || fail "the exported names and the header's functions differ (hoxen.map lists each): $missing"

# The page's examples: the program, then what it prints.
example() {
  awk -v want="$1" '/^\.SH EXAMPLES/ { on = 1 } on && /^\.EE/ { inside = 0 } inside && block == want { print }
    on && /^\.EX/ { inside = 1; block++ }' "$build/man/hoxen.3" | sed -e 's/\\e/\\/g' -e 's/\\-/-/g'
}
mkdir "$work/consumer"
example 1 >"$work/consumer/consumer.c"
cp "$root/tests/library/CMakeLists.txt" "$work/consumer/"
expected=$(example 2)
[ -n "$expected" ] && grep -q hoxen_assemble "$work/consumer/consumer.c" || fail "no example in hoxen(3)"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046 # pkg-config's words are separate arguments
cc -std=c99 -Wall -Wextra -pedantic -Werror "$work/consumer/consumer.c" -o "$work/by_pkg_config" $(pkg-config --cflags --libs hoxen)
[ "$(LD_LIBRARY_PATH=$libdir "$work/by_pkg_config")" = "$expected" ] || fail "the pkg-config consumer printed otherwise"

cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DHOXEN_VERSION="$version" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
[ "$(LD_LIBRARY_PATH=$libdir "$work/consumer/build/consumer")" = "$expected" ] || fail "the find_package consumer printed otherwise"
[ "$("$work/consumer/build/consumer_static")" = "$expected" ] || fail "the static consumer printed otherwise"

# hoxen_add_object: a project that assembles its source as part of its build.
objects=$work/objects
mkdir "$objects"
cat >"$objects/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(hoxen_objects LANGUAGES C) # C: find_package looks in the architecture's lib folder
find_package(hoxen ${HOXEN_VERSION} REQUIRED)
hoxen_add_object(program program.hasm)
hoxen_add_object(checked checked.hasm OUTPUT out/checked.bin CHECK)
PROJECT
printf 'start: NOP\nJMP @start\n' >"$objects/program.hasm"
printf 'ADD %%r1, 16\n' >"$objects/checked.hasm"
build_objects() { cmake --build "$objects/build" >"$work/build.log" 2>&1; }
cmake -S "$objects" -B "$objects/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DHOXEN_VERSION="$version" >/dev/null
build_objects || fail "the objects project did not build: $(cat "$work/build.log")"
# The assembler of the prefix writes the same object file as the built one.
"$build/bin/assembler" "$objects/program.hasm" -o "$work/program.hobj" >/dev/null
cmp -s "$work/program.hobj" "$objects/build/program.hobj" || fail "program.hobj is not the assembler's object file"
[ -f "$objects/build/out/checked.bin" ] || fail "OUTPUT did not name the object file"
# A changed source is assembled again; an unchanged one is not.
printf 'start: NOP\nNOP\nJMP @start\n' >"$objects/program.hasm"
build_objects || fail "the changed source did not build: $(cat "$work/build.log")"
"$build/bin/assembler" "$objects/program.hasm" -o "$work/program.hobj" >/dev/null
cmp -s "$work/program.hobj" "$objects/build/program.hobj" || fail "the changed source was not assembled again"
build_objects || fail "the unchanged source did not build: $(cat "$work/build.log")"
if grep -q Assembling "$work/build.log"; then fail "an unchanged source was assembled again"; fi
# An error fails the build with the assembler's message.
printf 'start: FOO\n' >"$objects/program.hasm"
! build_objects || fail "a source with an error built"
grep -qF "program.hasm:1: unknown mnemonic 'FOO'" "$work/build.log" || fail "no assembler message: $(cat "$work/build.log")"
# With CHECK, a warning fails it with hoxen-check's line, and the settings file counts.
printf 'start: NOP\n' >"$objects/program.hasm"
printf 'ADD %%r1, 0x10\n' >"$objects/checked.hasm"
! build_objects || fail "a checked source with a warning built"
grep -qF "checked.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]" "$work/build.log" ||
  fail "no hoxen-check line: $(cat "$work/build.log")"
printf 'disable=not-a-number\n' >"$objects/.hoxen-check"
build_objects || fail "the settings file did not silence the warning: $(cat "$work/build.log")"
# A change of the settings file checks the source again, though it did not change.
sleep 1 # a new modification time, whatever the file system's resolution
printf '# every warning again\n' >"$objects/.hoxen-check"
! build_objects || fail "a changed settings file did not check the source again: $(cat "$work/build.log")"
echo "consumers: pkg-config, find_package (shared and static), hoxen_add_object and the exported names pass"
