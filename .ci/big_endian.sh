#!/usr/bin/env bash
# The two programs on a big-endian machine: cross-builds them for s390x and
# runs them under qemu's user-mode emulator against the committed examples
# (the assembler's messages, the object file's words in little-endian order,
# the listing as committed), the demo, and the benchmark's largest inputs
# against their committed checksums.
#
#   .ci/big_endian.sh [BUILD_DIR]    (default build-s390x)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build-s390x}"

source scripts/packages.sh
cross_packages=(g++-s390x-linux-gnu qemu-user cmake python3)
hoxen_install_packages cross_packages

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" -DHOXEN_BUILD_TESTS=OFF \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=s390x -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++ >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target assembler disassembler >/dev/null
file_type=$(od -An -tx1 -j5 -N1 "$build/bin/assembler" | tr -d ' ')
[ "$file_type" = 02 ] || { echo "big_endian.sh: $build/bin/assembler is not a big-endian program" >&2; exit 1; }

run() { qemu-s390x -L /usr/s390x-linux-gnu "$@"; }
fail() { echo "FAIL (s390x): $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every word of a listing in order: the word of each line and an LDI line's value word.
listed_words() { grep -o '\[0x[0-9A-F]*\]' "$1" | tr -d '[]' | sed 's/^0x//' | tr 'A-F' 'a-f'; }
object_words() { od -An -v -tx4 --endian=little -j20 -w4 "$1" | tr -d ' '; }

for source in examples/*.hasm; do
  name=$(basename "$source" .hasm)
  cp "$source" "$work/"
  words=$(awk '/^; Version:/ { print $4; exit }' "examples/$name.lst" | tr -d ,)
  expected_out="=== HoxenOS Assembler v0.1 ===
Assembled $name.hasm: $words instructions, 0 ext slots
Wrote $name.hobj ($((20 + 4 * words)) bytes)
=== Assembly complete ==="
  out=$(cd "$work" && run "$root/$build/bin/assembler" "$name.hasm" -o "$name.hobj" 2>"$work/err") || fail "assembler $name.hasm"
  [ "$out" = "$expected_out" ] && [ ! -s "$work/err" ] || fail "assembler $name.hasm printed otherwise: $out $(cat "$work/err")"
  (cd "$work" && run "$root/$build/bin/disassembler" "$name.hobj" >"$name.lst" 2>"$work/err") || fail "disassembler $name.hobj"
  cmp -s "$work/$name.lst" "examples/$name.lst" && [ ! -s "$work/err" ] || fail "the listing of $name.hobj differs from examples/$name.lst"
  [ "$(object_words "$work/$name.hobj")" = "$(listed_words "examples/$name.lst")" ] ||
    fail "the words of $name.hobj are not the listing's, in little-endian order"
done
echo "big-endian: the examples assemble and list as committed"

# The demo, as scripts/demo runs it.
(cd "$work" && cp "$root/examples/demo.hasm" . && run "$root/$build/bin/assembler" demo.hasm -o demo.hobj >/dev/null &&
  run "$root/$build/bin/disassembler" demo.hobj >demo.lst) || fail "the demo"
cmp -s "$work/demo.lst" examples/demo.lst || fail "the demo's listing"
echo "big-endian: the demo lists as committed"

# The benchmark's largest inputs, through the fast paths of both engines.
inputs="$build/bench-inputs"
python3 bench/gen_inputs.py "$inputs" >/dev/null
(cd "$inputs" && grep -E ' (compact\.hasm|spread\.hasm|big\.hobj)$' "$root/bench/checksums.txt" | sha256sum --quiet -c -) ||
  fail "the generated inputs differ from bench/checksums.txt"
sum_of() { awk -v name="$1" '$2 == name { print $1 }' bench/checksums.txt; }
for source in compact spread; do
  (cd "$inputs" && run "$root/$build/bin/assembler" "$source.hasm" -o "$work/$source.hobj" >/dev/null) || fail "assembler $source.hasm"
  [ "$(sha256sum <"$work/$source.hobj" | cut -d' ' -f1)" = "$(sum_of expected.hobj)" ] || fail "the object file of $source.hasm"
done
(cd "$inputs" && run "$root/$build/bin/disassembler" big.hobj | sha256sum | cut -d' ' -f1 >"$work/big.sum") || fail "disassembler big.hobj"
[ "$(cat "$work/big.sum")" = "$(sum_of expected.lst)" ] || fail "the listing of big.hobj"
echo "big-endian: the benchmark's object files and listing match bench/checksums.txt"
