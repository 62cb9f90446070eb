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
# Every unit the targets are made of, theirs and those of the libraries they
# link, calls into the fuzzer's coverage and AddressSanitizer. Each is checked
# in the object its compiler wrote, before any archive takes it: libhoxen.a is
# one object merged from all of its units, where one without the calls would
# pass for instrumented beside the others. Only the targets are built here, so
# the objects of the build directory are theirs and those of what they link.
targets=(fuzz_assembler fuzz_disassembler fuzz_round_trip fuzz_library fuzz_format fuzz_services fuzz_lsp)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

uninstrumented=0
units=0
while IFS= read -r -d '' object; do
  symbols="$(nm "$object")"
  for needed in __sanitizer_cov_8bit_counters_init __asan_init; do
    if ! grep -q " $needed\$" <<<"$symbols"; then
      echo "fuzz build: ${object#"$build/"} lacks $needed" >&2
      uninstrumented=1
    fi
  done
  units=$((units + 1))
done < <(find "$build" -path '*/CMakeFiles/*.dir/*' -name '*.o' -print0 | sort -z)
# The targets' own objects are among them, or this check has nothing to see
# (a generator that put objects elsewhere).
for target in "${targets[@]}"; do
  if [ -z "$(find "$build" -path "*/CMakeFiles/$target.dir/*" -name '*.o' -print -quit)" ]; then
    echo "fuzz build: no object of $target under $build/**/CMakeFiles/$target.dir" >&2
    uninstrumented=1
  fi
done
[ "$uninstrumented" -eq 0 ]
echo "fuzz build: all $units units instrumented"
bash fuzz/run.sh all "$seconds" "$build"
