#!/usr/bin/env bash
# What .ci/abi.sh lets through, on small libraries built here in the way
# libhoxen is (a version script, debug information): a function added in a
# new version node passes, and so does a member added to an enumeration; one
# added to a node of the baseline, a function
# removed, a parameter's type changed and a member's type changed fail, each
# with its reason.
# Usage: abi_policy_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

cat >lib.c <<'SOURCE'
typedef struct hoxen_pair { int first; SECOND second; } hoxen_pair;
typedef enum hoxen_kind { HOXEN_KIND_FIRST KINDS } hoxen_kind;
int hoxen_one(ONE x, hoxen_kind kind) { return (int) x + (int) kind; }
int hoxen_two(const hoxen_pair *pair) { return pair->first + (int) pair->second; }
#ifdef THREE
int hoxen_three(void) { return 3; }
#endif
SOURCE
node_1_0='HOXEN_1.0 { global: hoxen_one; hoxen_two; local: *; };'

# library NAME MAP CFLAGS...: libNAME.so, soname libhoxen.so.1.
library() {
  local name=$1 map=$2
  shift 2
  printf '%s\n' "$map" >"$name.map"
  cc -g -shared -fPIC -DSECOND=int -DONE=int -DKINDS= "$@" -Wl,-soname,libhoxen.so.1 -Wl,--version-script="$name.map" \
    lib.c -o "lib$name.so"
}
library base "$node_1_0"

# name|map|compiler flags|status|what standard error or output must hold
cases=(
  "unchanged|$node_1_0||0|"
  "added in a new node|$node_1_0 HOXEN_1.1 { global: hoxen_three; } HOXEN_1.0;|-DTHREE|0|added hoxen_three in HOXEN_1.1"
  "added to the baseline's node|HOXEN_1.0 { global: hoxen_one; hoxen_two; hoxen_three; local: *; };|-DTHREE|1|hoxen_three is added to HOXEN_1.0"
  "a member added to an enumeration|$node_1_0|-UKINDS -DKINDS=,HOXEN_KIND_SECOND|0|"
  "removed|HOXEN_1.0 { global: hoxen_one; local: *; };||1|1 Removed function"
  "a parameter's type changed|$node_1_0|-UONE -DONE=long|1|parameter 1 of type 'int' changed"
  "a member's type changed|$node_1_0|-USECOND -DSECOND=long|1|type of 'int second' changed"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what map flags expected said <<<"$row"
  # shellcheck disable=SC2086 # the flags are separate words
  library variant "$map" $flags
  status=0
  bash "$root/.ci/abi.sh" --compare libbase.so libvariant.so >out.txt 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "$what: status $status, not $expected: $(cat out.txt)"
  [ -z "$said" ] || grep -qF -- "$said" out.txt || fail "$what: no '$said' in: $(cat out.txt)"
done
