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
cmake --build "$build" --parallel "$(nproc)" --target fuzz_assembler fuzz_disassembler fuzz_round_trip fuzz_library fuzz_format fuzz_lsp
bash fuzz/run.sh all "$seconds" "$build"
