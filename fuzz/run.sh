#!/usr/bin/env bash
# Runs fuzz targets for a bounded time each and fails on the first crash,
# leak, sanitizer report or broken property.
#
#   fuzz/run.sh TARGET SECONDS [BUILD_DIR]    TARGET: assembler, disassembler, round_trip, library, format, services, lsp or all
#
# BUILD_DIR (default build-fuzz) must hold the targets: configure it with
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHOXEN_FUZZ=ON -DHOXEN_BUILD_TESTS=OFF
# New inputs go to a scratch corpus, never into the committed one under
# fuzz/corpus/TARGET. A failing input is kept as BUILD_DIR/fuzz-findings/TARGET/crash-*:
# add it to fuzz/corpus/TARGET and tests/regressions/ once the fault is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

if [ $# -lt 2 ]; then
  echo "usage: $0 assembler|disassembler|round_trip|library|format|services|lsp|all SECONDS [BUILD_DIR]" >&2
  exit 2
fi
target="$1"
seconds="$2"
build="${3:-$root/build-fuzz}"
case "$seconds" in '' | *[!0-9]*) echo "SECONDS must be a whole number: $seconds" >&2; exit 2 ;; esac

dictionary_of() {
  case "$1" in
    disassembler) echo "$here/object.dict" ;;
    lsp) echo "$here/lsp.dict" ;;
    *) echo "$here/source.dict" ;;
  esac
}

run_target() {
  local name="$1"
  local binary="$build/bin/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "no fuzz target $binary: build $build with -DHOXEN_FUZZ=ON first" >&2
    return 1
  fi
  local findings="$build/fuzz-findings/$name"
  local scratch
  scratch="$(mktemp -d)"
  mkdir -p "$findings"
  echo "== fuzz_$name for ${seconds}s"
  local status=0
  # -close_fd_mask=3: the engines' messages go to /dev/null; libFuzzer and
  # the sanitizers still report on the real standard error.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    "$binary" "$scratch" "$here/corpus/$name" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -dict="$(dictionary_of "$name")" -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$findings/" 2>"$findings/log" || status=$?
  grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|property broken)' \
    "$findings/log" || true
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$name FAILED (status $status); log: $findings/log; inputs:" >&2
    ls "$findings" | grep -v '^log$' >&2 || true
    tail -n 60 "$findings/log" >&2
    return 1
  fi
}

case "$target" in
  all)
    failed=0
    for name in assembler disassembler round_trip library format services lsp; do
      run_target "$name" || failed=1
    done
    exit "$failed"
    ;;
  assembler | disassembler | round_trip | library | format | services | lsp) run_target "$target" ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
