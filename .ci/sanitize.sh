#!/usr/bin/env bash
# Builds everything a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) in its own build directory,
# and runs the whole test suite there. Any report fails a test: the
# end-to-end tests compare standard error whole, and every report ends the
# program with a non-zero status.
#
#   .ci/sanitize.sh [BUILD_DIR]    (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
# clang by default: GCC 12 under -fsanitize=undefined refuses some constant
# expressions that compare addresses (static_asserts on table lookups).
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
  export CC=clang CXX=clang++
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOXEN_SANITIZE=ON -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" \
  >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# The tests start the programs with an empty environment, so these options
# reach the test binaries themselves; in the programs the defaults hold,
# which on Linux include leak checking.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
