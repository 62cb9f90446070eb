#!/usr/bin/env bash
# The assembler's own figures: instructions a source byte and each pass's
# share (callgrind), where start-up goes (the loader's statistics, system
# calls, page faults, the instructions outside main), a small file's check
# in the library, and whole processes beside GNU as and the floor (cat of
# the source twice), each timed by hyperfine in its turn (bench/floor.py
# times the floor's pairs in alternation).
#
#   bench/assembler_bench.sh BIN_DIR INPUT_DIR [BEFORE_BIN_DIR]
#
# BIN_DIR holds assembler and hoxen-check (a Release build's bin/); INPUT_DIR
# the inputs of bench/gen_inputs.py. BEFORE_BIN_DIR, an earlier build, is
# measured beside it. Needs valgrind, strace and hyperfine; perf where the
# machine lets it count. BENCH_RUNS (default 40) sets hyperfine's runs.
set -euo pipefail
bin=$(cd "$1" && pwd)
inputs=$(cd "$2" && pwd)
before=${3:+$(cd "$3" && pwd)}
runs=${BENCH_RUNS:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.hasm"
printf 'loop:\n    set %%r1, 10\n    ADD %%r1, @loop ; count down\n    BNE %%r1, @loop\n    HALT\n' > "$work/small.hasm"

builds=("$bin")
[ -n "$before" ] && builds=("$before" "$bin")

# Instructions of one run, and of the part of it inside the named function.
instructions() { valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null | awk '/refs:/ {gsub(",", "", $NF); print $NF}'; }
instructions_in() {
  local function=$1
  shift
  valgrind --tool=callgrind --toggle-collect="$function" --callgrind-out-file="$work/cg" "$@" 2>&1 >/dev/null |
    awk '/refs:/ {gsub(",", "", $NF); print $NF}'
}

echo "Instructions a source byte (callgrind)"
for build in "${builds[@]}"; do
  for source in compact spread; do
    bytes=$(stat -c %s "$inputs/$source.hasm")
    count=$(instructions "$build/assembler" "$inputs/$source.hasm" -o "$work/x.hobj")
    echo "  $build/assembler $source.hasm: $count instructions, $(awk -v c="$count" -v b="$bytes" 'BEGIN { printf "%.1f", c / b }') a byte"
  done
done

echo
echo "The two passes (callgrind, a dump at each start of reading the source: the sizing pass, then the emitting pass with the object file)"
for build in "${builds[@]}"; do
  rm -f "$work"/pass*
  valgrind --tool=callgrind --dump-before='asm_engine::start_reading*' --callgrind-out-file="$work/pass" \
    "$build/assembler" "$inputs/compact.hasm" -o "$work/x.hobj" >/dev/null 2>&1 || true
  if [ -f "$work/pass.2" ]; then
    echo "  $build: before the first pass $(awk '/^summary/ {print $2}' "$work/pass.1")," \
      "sizing $(awk '/^summary/ {print $2}' "$work/pass.2"), emitting and writing $(awk '/^summary/ {print $2}' "$work/pass")"
  else
    echo "  $build: no start_reading to split at (a build before the engine was in parts)"
  fi
done

echo
echo "Start-up: an empty source"
for build in "${builds[@]}"; do
  total=$(instructions "$build/assembler" "$work/empty.hasm" -o "$work/e.hobj")
  in_main=$(instructions_in main "$build/assembler" "$work/empty.hasm" -o "$work/e.hobj")
  echo "  $build/assembler: $total instructions, $in_main of them in main"
  LD_DEBUG=statistics "$build/assembler" "$work/empty.hasm" -o "$work/e.hobj" 2>&1 >/dev/null |
    sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*//; /total startup time\|final number of relocations:/p' | sed 's/^[[:space:]]*/    loader: /'
  if perf stat -e page-faults -x, -o "$work/perf" -r 20 "$build/assembler" "$work/empty.hasm" -o "$work/e.hobj" >/dev/null 2>&1; then
    echo "    page faults: $(cut -d, -f1 "$work/perf" | grep -E '^[0-9.]+$' | head -1) (perf stat -r 20)"
    perf stat -e page-faults -x, -o "$work/perf" -r 20 "$build/assembler" "$inputs/compact.hasm" -o "$work/x.hobj" >/dev/null 2>&1
    echo "    page faults on compact.hasm: $(cut -d, -f1 "$work/perf" | grep -E '^[0-9.]+$' | head -1)"
  fi
  strace -c -o "$work/strace" "$build/assembler" "$inputs/compact.hasm" -o "$work/x.hobj" >/dev/null
  echo "    system calls on compact.hasm: $(awk '$NF ~ /^(read|write|openat|mmap|newfstatat)$/ {printf "%s %s, ", $NF, $4} $NF == "total" {printf "%s in all", $4}' "$work/strace")"
done

echo
echo "A small file's check in the library (hoxen_check_each of one $(stat -c %s "$work/small.hasm")-byte file)"
for build in "${builds[@]}"; do
  total=$(instructions "$build/hoxen-check" "$work/small.hasm")
  in_check=$(instructions_in hoxen_check_each "$build/hoxen-check" "$work/small.hasm")
  echo "  $build/hoxen-check: $total instructions, $in_check of them in hoxen_check_each"
done

echo
echo "Whole processes ($runs runs each, one command after the other; hyperfine means)"
cd "$inputs"
commands=()
for build in "${builds[@]}"; do commands+=("$build/assembler compact.hasm -o $work/x.hobj"); done
hyperfine -N -w 5 -r "$runs" "${commands[@]}" "as x86.s -o $work/x86.o" "cat compact.hasm compact.hasm" 2>&1 | grep -E 'Benchmark|Time'
commands=()
for build in "${builds[@]}"; do commands+=("$build/assembler spread.hasm -o $work/x.hobj"); done
hyperfine -N -w 3 -r "$runs" "${commands[@]}" "cat spread.hasm spread.hasm" 2>&1 | grep -E 'Benchmark|Time'
