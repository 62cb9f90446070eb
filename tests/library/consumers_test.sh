#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds the example program
# of hoxen(3) as C99 against it, through pkg-config and through find_package
# (shared and static), and runs it: it must print what the page says.
# Also checks that the shared library exports only the hoxen_ names.
# Usage: consumers_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$work/prefix/lib
[ -d "$libdir" ] || libdir=$(dirname "$(find "$work/prefix" -name 'libhoxen.so.1' | head -n1)")

soname=$(objdump -p "$libdir/libhoxen.so.1" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libhoxen.so.1 ] || fail "soname is '$soname'"
foreign=$(nm -D --defined-only "$libdir/libhoxen.so.1" | awk '{ print $3 }' | grep -v '^hoxen_' || true)
[ -z "$foreign" ] || fail "the shared library exports more than hoxen_ names: $foreign"

# The page's examples: the program, then what it prints.
example() {
  awk -v want="$1" '/^\.SH EXAMPLES/ { on = 1 } on && /^\.EE/ { inside = 0 } inside && block == want { print }
    on && /^\.EX/ { inside = 1; block++ }' "$root/man/hoxen.3" | sed -e 's/\\e/\\/g' -e 's/\\-/-/g'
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

cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
[ "$(LD_LIBRARY_PATH=$libdir "$work/consumer/build/consumer")" = "$expected" ] || fail "the find_package consumer printed otherwise"
[ "$("$work/consumer/build/consumer_static")" = "$expected" ] || fail "the static consumer printed otherwise"
echo "consumers: pkg-config, find_package (shared and static) and the exported names pass"
