#!/usr/bin/env bash
# Line numbers past 2^31: a source of 2^31 + 2 empty lines and then an
# unknown mnemonic, 2 GiB in all, through the assembler and through
# hoxen-check (the library's records). Each must name line 2147483651.
# Too large for every ctest run; the two programs run at once, about a
# minute in all.
#
#   .ci/line_numbers.sh [BUILD_DIR]    (default build, as scripts/test leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [ ! -x "$build/bin/assembler" ] || [ ! -x "$build/bin/hoxen-check" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target assembler hoxen-check >/dev/null
fi
build="$(cd "$build" && pwd)"
# In the build directory, on disk: a /tmp held in memory would keep the 2 GiB
# file there beside the copy hoxen-check reads it into.
work="$(mktemp -d -p "$build")"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL (line numbers): $*" >&2; exit 1; }

# 2^31 + 2 line feeds, then the statement on line 2^31 + 3.
head -c $((2 ** 31 + 2)) < <(yes '') > nl2g.hasm
printf 'FOO\n' >> nl2g.hasm
[ "$(stat -c %s nl2g.hasm)" = 2147483654 ] || fail "the source is not 2^31 + 6 bytes"

as_status=0
check_status=0
"$build/bin/assembler" nl2g.hasm -o nl2g.hobj > as.out 2> as.err & as_pid=$!
"$build/bin/hoxen-check" --format=gcc nl2g.hasm > check.out 2> check.err & check_pid=$!
wait "$as_pid" || as_status=$?
wait "$check_pid" || check_status=$?

printf '=== HoxenOS Assembler v0.1 ===\n' > as.expected.out
printf "nl2g.hasm:2147483651: unknown mnemonic 'FOO'\n1 error(s) in nl2g.hasm\n" > as.expected.err
printf "nl2g.hasm:2147483651:1: error: unknown mnemonic 'FOO' [unknown-mnemonic]\n" > check.expected.out

[ "$as_status" = 1 ] || fail "assembler: status $as_status, not 1"
cmp -s as.out as.expected.out || fail "assembler: standard output: $(cat as.out)"
cmp -s as.err as.expected.err || fail "assembler: messages: $(cat as.err)"
[ ! -e nl2g.hobj ] || fail "assembler: an object file was written"
[ "$check_status" = 1 ] || fail "hoxen-check: status $check_status, not 1: $(cat check.err)"
cmp -s check.out check.expected.out || fail "hoxen-check: report: $(cat check.out)"
[ ! -s check.err ] || fail "hoxen-check: messages: $(cat check.err)"
echo "line numbers past 2^31: assembler and hoxen-check name line 2147483651"
