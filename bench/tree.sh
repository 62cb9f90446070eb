#!/usr/bin/env bash
# hoxen-check over a tree of 2,000 generated sources (20 folders of 100,
# BENCH_LINES lines each, 400 by default, warnings on about a third of the
# lines), with one job and with eight: hyperfine pairs the two and prints
# their ratio. The target: 8 jobs at least 4 x faster than 1, on a machine
# with 8 cores to spare.
#
#   bench/tree.sh [BUILD_DIR]    (default build, as scripts/test leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
check=$build/bin/hoxen-check
[ -x "$check" ] || { echo "bench/tree.sh: no $check; build it first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "bench/tree.sh: hyperfine is needed (Debian package hyperfine)" >&2; exit 1; }
tree=$build/bench-tree
rm -rf "$tree"
python3 - "$tree" "${BENCH_LINES:-400}" <<'GENERATE'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
random.seed(20270102)
lines = ["start: set %r3, 42", "loop:  ADD %r5, %r7", "  JMP @loop", "  ADD %r1, 0x10", "  SUB %r1, 300",
         "; a comment", "  NOP", "  ADD.kernal %r1, %r2"]
for folder in range(20):
    os.makedirs(f"{root}/d{folder:02}")
    for file in range(100):
        with open(f"{root}/d{folder:02}/f{file:03}.hasm", "w") as out:
            out.write("".join(random.choice(lines) + "\n" for _ in range(count)))
GENERATE
# -i: the tree has warnings, so each run ends with status 1.
hyperfine -N -i --warmup 2 --runs "${BENCH_RUNS:-15}" \
  "$check --jobs=1 --format=gcc $tree" "$check --jobs=8 --format=gcc $tree"
