#!/usr/bin/env bash
# The C ABI of libhoxen against the baseline of its release,
# library/abi/SONAME.abi (abidw's dump, from abigail-tools), under the soname
# policy of hoxen(3): a function may be added, in a version node that the
# baseline does not have (HOXEN_1.1 after HOXEN_1.0); a name removed or a
# type changed needs a new soname, which starts a baseline of its own, and a
# note in the CHANGELOG.
#
#   .ci/abi.sh [BUILD_DIR]           checks the library of BUILD_DIR, or of
#                                    build-abi, which it builds
#   .ci/abi.sh --update [BUILD_DIR]  rewrites the baseline from that library:
#                                    at a release, or when a function has been
#                                    added before the release is out; commit
#                                    the file it writes
#   .ci/abi.sh --compare OLD NEW     the policy alone, between two libraries
#                                    (what its test runs)
#
# The types come from the debug information: a BUILD_DIR must be configured
# with -DCMAKE_CXX_FLAGS=-g, which changes no generated code; build-abi is.
set -euo pipefail
export LC_ALL=C # sort and comm agree on the order
root=$(realpath "$(dirname "$0")/..")

fail() { echo "abi: FAIL: $*" >&2; exit 1; }

for tool in abidw abidiff readelf; do
  command -v "$tool" >/dev/null || fail "$tool not found (Debian packages abigail-tools and binutils)"
done

# dump LIBRARY OUT [HEADERS_DIR]: the ABI as the baseline keeps it: the
# exported functions and the types they reach, those of the public headers
# alone where HEADERS_DIR is given (a handle's own layout is no part of it),
# with no source locations, build paths or needed libraries, so that any
# build of one commit in any folder gives the same file.
dump() {
  local headers=()
  [ -z "${3:-}" ] || headers=(--headers-dir "$3" --drop-private-types)
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --exported-interfaces-only \
    "${headers[@]}" "$1" | sed "s|path='$root/|path='|" >"$2"
}

# The exported symbols of a dump, NAME@VERSION a line, sorted.
symbols() {
  sed -n "s/.*<elf-symbol name='\([^']*\)'\( version='\([^']*\)'\)\{0,1\}.*/\1@\3/p" "$1" | sort
}

# compare OLD_DUMP NEW_DUMP: 0 when NEW keeps the ABI of OLD under the policy,
# else 1 with the reasons on standard error.
compare() {
  local old=$1 new=$2 report status=0 added versions name version
  report=$(abidiff --no-added-syms "$old" "$new") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$report" >&2
    echo "abi: a name is removed or a type changed: that takes a new soname and a note in the CHANGELOG" >&2
    return 1
  fi
  versions=$(symbols "$old" | sed 's/.*@//' | sort -u)
  added=$(comm -13 <(symbols "$old") <(symbols "$new"))
  status=0
  for symbol in $added; do
    name=${symbol%@*} version=${symbol#*@}
    if [ -z "$version" ]; then
      echo "abi: $name is exported without a version node" >&2
      status=1
    elif grep -qxF "$version" <<<"$versions"; then
      echo "abi: $name is added to $version, which the baseline already has: a function added after a" \
        "release goes into a new version node; before the release is out, rewrite the baseline" \
        "with .ci/abi.sh --update" >&2
      status=1
    else
      echo "abi: added $name in $version"
    fi
  done
  return "$status"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mode=check
case "${1:-}" in
  --update) mode=update; shift ;;
  --compare)
    [ $# -eq 3 ] || fail "usage: .ci/abi.sh --compare OLD_LIBRARY NEW_LIBRARY"
    dump "$2" "$work/old.abi"
    dump "$3" "$work/new.abi"
    compare "$work/old.abi" "$work/new.abi"
    exit ;;
  -*) fail "usage: .ci/abi.sh [--update] [BUILD_DIR] | --compare OLD_LIBRARY NEW_LIBRARY" ;;
esac

if [ $# -gt 0 ]; then
  build=$1
else
  build=$root/build-abi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DHOXEN_BUILD_TESTS=OFF \
    -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target hoxen >/dev/null
fi
library=$build/lib/libhoxen.so
[ -e "$library" ] || fail "$library not found: build the target hoxen in $build first"
readelf -S "$library" | grep -q '\.debug_info' ||
  fail "$library has no debug information: configure $build with -DCMAKE_CXX_FLAGS=-g"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
baseline=$root/library/abi/$soname.abi
dump "$library" "$work/new.abi" "$root/library/include/hoxen"

if [ "$mode" = update ]; then
  if [ -e "$baseline" ] && ! compare "$baseline" "$work/new.abi"; then
    echo "abi: the new baseline lets $soname break the ABI above: right only before its first release" >&2
  fi
  mkdir -p "$(dirname "$baseline")"
  cp "$work/new.abi" "$baseline"
  echo "abi: wrote ${baseline#"$root"/}; commit it"
  exit 0
fi
[ -e "$baseline" ] || fail "$soname has no baseline: a new soname starts one with .ci/abi.sh --update, and the" \
  "CHANGELOG says what broke"
compare "$baseline" "$work/new.abi" || fail "$soname breaks the ABI of ${baseline#"$root"/}"
echo "abi: $soname keeps the ABI of ${baseline#"$root"/}"
