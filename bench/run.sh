#!/usr/bin/env bash
# The benchmark suite: builds a Release build in build-bench/, generates the
# inputs, checks the programs' outputs against bench/checksums.txt, then times
# assembler against GNU as and disassembler against xxd and objdump, and runs
# the micro-benchmarks.
#
#   bench/run.sh               everything (about two minutes)
#   bench/run.sh --no-micro    without the micro-benchmarks
#   bench/run.sh --floor       only the programs against cat (bench/floor.py)
#   bench/run.sh --checksums   rewrite bench/checksums.txt from the generator's
#                              own expected outputs (never from the programs)
#
# BENCH_RUNS (default 15) and BENCH_SLOW_RUNS (default 3, for objdump) set the
# number of timed runs; BENCH_BUILD_DIR the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
inputs=$build/bench-inputs
work=$build/bench-work
checksums=$root/bench/checksums.txt

# Debian packages the suite needs; installed when missing, as scripts/test does.
source scripts/packages.sh
bench_packages=(cmake g++ python3 binutils xxd libbenchmark-dev)
hoxen_install_packages bench_packages
for tool in cmake c++ python3 as objdump xxd; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool not found" >&2; exit 1; }
done

if [ "${1:-}" = "--checksums" ]; then
  python3 bench/gen_inputs.py "$inputs" --expected
  {
    echo "# sha256 of the benchmark inputs and of the outputs they must give, written by"
    echo "# bench/run.sh --checksums from bench/gen_inputs.py's own expected outputs."
    (cd "$inputs" && sha256sum compact.hasm spread.hasm clean.hasm x86.s big.hobj expected.hobj expected.lst)
  } > "$checksums"
  rm -f "$inputs/expected.lst"
  cat "$checksums"
  exit 0
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOXEN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target assembler disassembler hoxen-check hoxen-format hoxen hoxen_microbench spawn_timed api_bench >/dev/null

# The inputs are regenerated only when they are missing or differ from the
# committed checksums; the generator writes the same bytes every time.
if ! (cd "$inputs" 2>/dev/null && grep -E ' (compact\.hasm|spread\.hasm|clean\.hasm|x86\.s|big\.hobj)$' "$checksums" | sha256sum --quiet -c - 2>/dev/null); then
  echo "Generating inputs in $inputs"
  python3 bench/gen_inputs.py "$inputs"
fi

# The programs against the floor of the machine: cat moving the same bytes.
if [ "${1:-}" = "--floor" ]; then
  python3 bench/floor.py "$build/bin" "$inputs" "$work" "$checksums"
  exit 0
fi

python3 bench/measure.py "$build/bin" "$inputs" "$work" "$checksums"
echo
python3 bench/floor.py "$build/bin" "$inputs" "$work" "$checksums"

# The Python package over this build's libhoxen, against the programs.
echo
HOXEN_LIBRARY="$build/lib/libhoxen.so.1" python3 bench/python_api.py "$build/bin" "$inputs" "$work" "$checksums"

# The language server, where it is built (nlohmann-json3-dev installed).
if cmake --build "$build" -j"$(nproc)" --target hoxen-lsp >/dev/null 2>&1; then
  echo
  echo "Language server"
  python3 bench/lsp_bench.py "$build/bin" "$inputs" "${BENCH_RUNS:-15}"
  python3 bench/lsp_memory.py "$build/bin" "$inputs"
  python3 bench/lsp_flood.py "$build/bin" "$work"
fi

if [ "${1:-}" != "--no-micro" ]; then
  echo
  echo "Micro-benchmarks"
  "$build/bin/hoxen_microbench" --benchmark_min_time=0.2
fi
