#!/usr/bin/env bash
# Runs each hook of .pre-commit-hooks.yaml as pre-commit does: its entry,
# with the programs of the build first on the PATH, over the files that its
# `files` pattern selects. As for pre-commit, a hook passes when it exits 0
# and leaves its files as they were. Each hook passes a file written as it
# wants and fails one that it finds fault with; only .hasm files are selected.
# Usage: hooks_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
root=$1 bin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# hook id, a source it passes, a source it fails
cases=(
  'hoxen-check' 'start: NOP\nJMP @start\n' 'ADD %%r1, 0x10\n'
  'hoxen-format' '        ADD %%r1, 16\n' 'ADD %%r1,   16\n'
)
hooks=$root/.pre-commit-hooks.yaml
[ "$(sed -n 's/^- id: //p' "$hooks" | paste -sd ' ')" = "hoxen-check hoxen-format" ] || fail "the hooks are not hoxen-check and hoxen-format"

# passes ENTRY FILE: the hook's verdict on FILE, as pre-commit gives it.
passes() {
  local entry=$1 file=$2 before
  before=$(cat "$work/$file")
  # shellcheck disable=SC2086 # the entry's words are separate arguments
  (cd "$work" && PATH=$bin:$PATH $entry "$file") >/dev/null 2>&1 && [ "$(cat "$work/$file")" = "$before" ]
}

for ((i = 0; i < ${#cases[@]}; i += 3)); do
  id=${cases[i]}
  hook=$(awk -v id="$id" '/^- id: / { on = ($3 == id) } on' "$hooks")
  entry=$(sed -n 's/^  entry: //p' <<<"$hook")
  files=$(sed -n 's/^  files: //p' <<<"$hook")
  if [ -z "$entry" ] || [ -z "$files" ]; then fail "$id has no entry or no files pattern"; fi
  for name in p.hasm dir/q.hasm p.hobj p.lst notes.txt p.hasm.orig; do
    selected=no
    if grep -qE "$files" <<<"$name"; then selected=yes; fi
    [ "$selected" = "$([[ $name == *.hasm ]] && echo yes || echo no)" ] || fail "$id selects $name: $selected"
  done
  # shellcheck disable=SC2059 # the sources are printf formats
  printf "${cases[i + 1]}" >"$work/good.hasm"
  # shellcheck disable=SC2059
  printf "${cases[i + 2]}" >"$work/bad.hasm"
  passes "$entry" good.hasm || fail "$id fails a file it should pass"
  if passes "$entry" bad.hasm; then fail "$id passes a file it should fail"; fi
  echo "hook $id: selects .hasm files, passes a good one and fails a bad one"
done
