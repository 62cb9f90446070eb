#!/usr/bin/env bash
# Builds the library and its threads test with ThreadSanitizer in its own
# build directory and runs the test: eight threads assemble, check and list
# at once, and any race is a report that fails the run. Then the
# disassembler, whose second thread formats a listing into a regular file
# while the first writes it: its end-to-end tests of many blocks, where a
# report changes its standard error and its status. Then hoxen-check, whose
# workers check files while its first thread reports them, on the test of
# many jobs against one.
#
#   .ci/tsan.sh [BUILD_DIR]    (default build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-tsan}"
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
  export CC=clang CXX=clang++
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOXEN_THREAD_SANITIZE=ON -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" \
  >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target library_threads_tests disassembler disassembler_e2e_tests \
  hoxen-check hoxen_check_e2e_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$build/bin/library_threads_tests"
# Not the tests that limit the address space, which the sanitizer's shadow memory does not fit.
"$build/bin/disassembler_e2e_tests" \
  --gtest_filter='DisassemblerListing.*:DisassemblerWrite.*:DisassemblerPipe.AListingOfManyBlocksComesThroughWhole'
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$build/bin/hoxen_check_e2e_tests" \
  --gtest_filter='HoxenCheckProgram.ManyJobsReportAsOneDoes:HoxenCheckProgram.SearchesFolders'
