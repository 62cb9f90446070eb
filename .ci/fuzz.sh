#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and
# runs each of them for a bounded time; fails on any crash, leak, sanitizer
# report or broken property.
#
#   .ci/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]    (defaults 60, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${2:-build-fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOXEN_FUZZ=ON \
  -DHOXEN_BUILD_TESTS=OFF -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_assembler fuzz_disassembler fuzz_round_trip fuzz_library fuzz_format fuzz_services fuzz_lsp

# Everything the targets link is instrumented: each object of each archive
# they were linked from calls into the fuzzer's coverage and AddressSanitizer.
uninstrumented=0
while IFS= read -r archive; do
  for object in $(ar t "$archive"); do
    symbols="$(nm "$archive" 2>/dev/null | awk -v member="$object:" '$0 == member { inside = 1; next } /:$/ { inside = 0 } inside')"
    for needed in __sanitizer_cov_8bit_counters_init __asan_init; do
      if ! grep -q " $needed\$" <<<"$symbols"; then
        echo "fuzz build: $archive($object) lacks $needed" >&2
        uninstrumented=1
      fi
    done
  done
done < <(find "$build" -name '*.a')
[ "$uninstrumented" -eq 0 ]
bash fuzz/run.sh all "$seconds" "$build"
