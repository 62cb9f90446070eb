#!/usr/bin/env bash
# Runs both programs, hoxen-check and hoxen-format under valgrind's memcheck on the success path and on
# every failure path, each run from the table below, and fails when any run
# shows an invalid access, a use of uninitialised memory, a leak of any kind,
# a file descriptor that the program opened and left open at exit, or ends
# with another status or another message than the table expects.
#
#   .ci/valgrind.sh [BUILD_DIR]    (default build-valgrind, configured here)
#
# Logs stay in BUILD_DIR/valgrind/, one per run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build-valgrind}"

if [ ! -x "$build/bin/assembler" ] || [ ! -x "$build/bin/disassembler" ] || [ ! -x "$build/bin/hoxen-check" ] ||
  [ ! -x "$build/bin/hoxen-format" ] || [ -z "${1:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOXEN_BUILD_TESTS=OFF \
    -DHOXEN_WERROR="${HOXEN_WERROR:-ON}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target assembler disassembler hoxen-check hoxen-format >/dev/null
fi
build="$(cd "$build" && pwd)"
as="$build/bin/assembler"
dis="$build/bin/disassembler"
chk="$build/bin/hoxen-check"
fmt="$build/bin/hoxen-format"
logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Every heap block freed, or the only ones left those .ci/valgrind.supp explains.
all_freed() {
  grep -q 'All heap blocks were freed -- no leaks are possible' "$1" && return 0
  local in_use suppressed
  in_use="$(sed -n 's/.*in use at exit: \([0-9,]*\) bytes.*/\1/p' "$1")"
  suppressed="$(sed -n 's/.*suppressed: \([0-9,]*\) bytes.*/\1/p' "$1")"
  [ -n "$in_use" ] && [ "$in_use" = "$suppressed" ]
}

# ---- Fixtures: every file the table's command lines name.
cd "$work"
cp "$root/examples/demo.hasm" demo.hasm
: >empty.hasm
printf 'NOP\nFOO %%r1\nJMP @nowhere\nset %%r1\n' >errors.hasm
awk 'BEGIN { for (i = 0; i < 65536; i++) print "NOP" }' >full.hasm
awk 'BEGIN { for (i = 0; i < 65537; i++) print "NOP" }' >over.hasm
# Every kind of warning and a note, with the bytes that change how lines are cut.
printf '\357\273\277Loop : NOP\nJMP @loop 0x10 %%r300\nx\r\000y\nset.kernel 3, %%r5\nl: NOP\nl: NOP ; hoxen-check: disable=duplicate-label\n' >warnings.hasm
# Settings files: one the checker reads, one it refuses.
printf '# noisy here\ndisable=not-a-number, value-cut\nseverity=warning\n' >settings
printf 'disable=value-cut\nx\n' >bad.settings
mkdir src.hasm out.dir
# Object files: header (magic, version, code_count, ext_count), then words.
le32() { # the four little-endian bytes of a number
  local value="$1" shift
  for shift in 0 8 16 24; do
    printf "\\$(printf '%03o' $(((value >> shift) & 255)))"
  done
}
object() { # object FILE CODE_COUNT WORD...
  local file="$1" count="$2" word
  shift 2
  {
    printf 'HOXENOBJ'
    le32 1
    le32 "$count"
    le32 0
    for word in "$@"; do le32 "$((16#$word))"; done
  } >"$file"
}
"$as" demo.hasm -o demo.hobj >/dev/null
"$as" full.hasm -o full.hobj >/dev/null
object header.hobj 0
object short_code.hobj 3 20010102 20010102
object huge_count.hobj 4294967295 20010102
head -c 19 demo.hobj >short_header.hobj
{ printf 'hoxenobj'; tail -c +9 demo.hobj; } >bad_magic.hobj
# A sparse file that holds every one of the 2^28 words its header announces.
object big.hobj 268435456
truncate -s $((20 + 4 * 268435456)) big.hobj

# ---- The runs.
failures=0
runs=0

# vg NAME STATUS STDERR [-out FILE] [-pipe FILE] [-limit KB] [-fsize KB] -- PROGRAM ARG...
# STDERR is the program's whole standard error; -out sends standard output
# to FILE instead of a capture, -pipe hands FILE to the program through a
# named pipe given as its first argument, -limit caps the address space,
# -fsize the size of every file written.
vg() {
  local name="$1" status="$2" err="$3"
  shift 3
  local out="$logs/$name.out" pipe="" limit="" fsize=""
  while [ "$1" != "--" ]; do
    case "$1" in
      -out) out="$2"; shift 2 ;;
      -pipe) pipe="$2"; shift 2 ;;
      -limit) limit="$2"; shift 2 ;;
      -fsize) fsize="$2"; shift 2 ;;
    esac
  done
  shift
  local log="$logs/$name.log"
  local -a command=("$@")
  if [ -n "$pipe" ]; then
    rm -f "$work/fifo.hobj"
    mkfifo "$work/fifo.hobj"
    (cat "$pipe" >"$work/fifo.hobj" 2>/dev/null || true) &
    command+=("fifo.hobj")
  fi
  local got=0
  (
    [ -z "$limit" ] || ulimit -v "$limit"
    [ -z "$fsize" ] || ulimit -f "$fsize"
    exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
      --errors-for-leak-kinds=all --track-fds=yes --suppressions="$root/.ci/valgrind.supp" --log-file="$log" "${command[@]}" \
      </dev/null >"$out" 2>"$logs/$name.err"
  ) || got=$?
  [ -z "$pipe" ] || wait
  runs=$((runs + 1))
  local problems=()
  [ "$got" = "$status" ] || problems+=("status $got, expected $status")
  [ "$(cat "$logs/$name.err")" = "$(printf '%b' "$err")" ] ||
    problems+=("standard error: $(head -c 200 "$logs/$name.err")")
  grep -q 'ERROR SUMMARY: 0 errors' "$log" || problems+=("memcheck errors")
  all_freed "$log" || problems+=("heap blocks left")
  # Descriptors the program opened itself carry a backtrace; those it was
  # started with say so. 0, 1 and 2 are never listed.
  local open_fds
  open_fds="$(awk '/Open (file descriptor|AF_UNIX socket|AF_INET)/ { fd = $0; getline; if ($0 !~ /inherited from parent/) print fd }' "$log")"
  [ -z "$open_fds" ] || problems+=("left open: $open_fds")
  if [ "${#problems[@]}" -eq 0 ]; then
    printf 'ok    %-40s status %s\n' "$name" "$got"
  else
    failures=$((failures + 1))
    printf 'FAIL  %-40s %s (log: %s)\n' "$name" "$(IFS='; '; echo "${problems[*]}")" "$log"
  fi
}

vg as_no_argument 1 "" -- "$as"
vg as_help 0 "" -- "$as" -h
vg as_no_input 1 "" -- "$as" -o x.hobj
vg as_success 0 "" -- "$as" demo.hasm -o demo_out.hobj
vg as_empty_source 0 "" -- "$as" empty.hasm -o empty.hobj
vg as_full_code_space 0 "" -- "$as" full.hasm -o full_out.hobj
vg as_missing_source 1 "Cannot open: missing.hasm" -- "$as" missing.hasm
vg as_directory_source 1 "Cannot read: src.hasm" -- "$as" src.hasm
vg as_source_errors 1 "errors.hasm:2: unknown mnemonic 'FOO'\nerrors.hasm:3: undefined label 'nowhere'\nerrors.hasm:4: set needs a register and a value\n3 error(s) in errors.hasm" -- "$as" errors.hasm
vg as_over_code_space 1 "over.hasm:65537: program exceeds 65536 words\n1 error(s) in over.hasm" -- "$as" over.hasm
vg as_same_file 1 "Input and output are the same file: ./demo.hasm" -- "$as" demo.hasm -o ./demo.hasm
vg as_cannot_create 1 "Cannot create: no/such/dir/x.hobj" -- "$as" demo.hasm -o no/such/dir/x.hobj
vg as_output_directory 1 "Cannot create: out.dir" -- "$as" demo.hasm -o out.dir
vg as_cannot_write 1 "Cannot write: /dev/full" -- "$as" demo.hasm -o /dev/full
# The 262164 bytes of full.hasm's object file go past the limit in a temporary file.
vg as_past_file_size_limit 1 "Cannot write: limited.hobj" -fsize 64 -- "$as" full.hasm -o limited.hobj

vg dis_no_argument 1 "" -- "$dis"
vg dis_success 0 "" -- "$dis" demo.hobj
vg dis_header_only 0 "" -- "$dis" header.hobj
vg dis_many_blocks 0 "" -- "$dis" full.hobj
vg dis_missing 1 "Cannot open: missing.hobj" -- "$dis" missing.hobj
vg dis_short_header 1 "Failed to read header" -- "$dis" short_header.hobj
vg dis_directory 1 "Failed to read header" -- "$dis" out.dir
vg dis_bad_magic 1 "Bad magic" -- "$dis" bad_magic.hobj
vg dis_short_code 1 "Failed to read code" -- "$dis" short_code.hobj
vg dis_huge_count 1 "Failed to read code" -- "$dis" huge_count.hobj
vg dis_cannot_allocate 1 "Cannot allocate memory for 268435456 words" -limit 1048576 -- "$dis" big.hobj
vg dis_cannot_write 1 "Cannot write listing" -out /dev/full -- "$dis" full.hobj
vg dis_cannot_write_small 1 "Cannot write listing" -out /dev/full -- "$dis" demo.hobj
vg dis_pipe_success 0 "" -pipe full.hobj -- "$dis"
vg dis_pipe_short_code 1 "Failed to read code" -pipe short_code.hobj -- "$dis"
vg dis_pipe_huge_count 1 "Failed to read code" -pipe huge_count.hobj -- "$dis"

vg chk_clean 0 "" -- "$chk" demo.hasm
vg chk_warnings_with_source 1 "" -- "$chk" --source warnings.hasm
vg chk_json 1 "" -- "$chk" --format=json warnings.hasm errors.hasm
vg chk_sarif 1 "" -- "$chk" --format=sarif warnings.hasm errors.hasm
vg chk_settings 1 "" -- "$chk" --rcfile settings --format=json warnings.hasm
vg chk_bad_settings 2 "hoxen-check: bad.settings:2: 'x' is no setting (disable, severity, exclude, indent, comment-column, mnemonic-case or suffix-case)" -- "$chk" \
  --rcfile=bad.settings demo.hasm
vg chk_explain 0 "" -- "$chk" --explain not-a-number
vg chk_unreadable 2 "hoxen-check: missing.hasm: No such file or directory" -- "$chk" missing.hasm demo.hasm
vg chk_no_file 2 "hoxen-check: no file to check; try 'hoxen-check --help'" -- "$chk"
cp warnings.hasm fixed.hasm
vg chk_fix 1 "4 fixed, 6 suppressed, 1 left" -- "$chk" --fix --unsafe-fixes --add-suppressions fixed.hasm
vg chk_fix_diff 1 "" -- "$chk" --fix --unsafe-fixes --diff warnings.hasm

vg fmt_print 0 "" -- "$fmt" warnings.hasm demo.hasm full.hasm
vg fmt_check 1 "" -- "$fmt" --check --mnemonic-case=upper warnings.hasm demo.hasm
vg fmt_diff 0 "" -- "$fmt" --diff warnings.hasm errors.hasm
cp warnings.hasm formatted.hasm
vg fmt_in_place 0 "" -- "$fmt" -i formatted.hasm
vg fmt_unreadable 2 "hoxen-format: missing.hasm: No such file or directory" -- "$fmt" missing.hasm demo.hasm

echo "valgrind: $runs runs, $failures failed"
[ "$failures" -eq 0 ]
