#!/usr/bin/env bash
# Runs each hook of .pre-commit-hooks.yaml as pre-commit does: its entry,
# with the programs of the build first on the PATH, over the files that its
# `files` pattern selects, here examples/ and one file with a warning. The
# examples pass, the warning fails the hook, and no other file is selected.
# Usage: hooks_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
root=$1 bin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

hooks=$root/.pre-commit-hooks.yaml
ids=$(sed -n 's/^- id: //p' "$hooks")
[ -n "$ids" ] || fail "no hook in $hooks"
cp "$root"/examples/* "$work/"
printf 'ADD %%r1, 0x10\n' >"$work/warned.hasm"
for id in $ids; do
  # The hook's lines, from its "- id:" to the next.
  hook=$(awk -v id="$id" '/^- id: / { on = ($3 == id) } on' "$hooks")
  entry=$(sed -n 's/^  entry: //p' <<<"$hook")
  files=$(sed -n 's/^  files: //p' <<<"$hook")
  if [ -z "$entry" ] || [ -z "$files" ]; then fail "$id has no entry or no files pattern"; fi
  selected=()
  for file in "$work"/*; do
    if grep -qE "$files" <<<"${file##*/}"; then selected+=("${file##*/}"); fi
  done
  [ "$(printf '%s\n' "${selected[@]}" | grep -vc '\.hasm$')" = 0 ] || fail "$id selects other files: ${selected[*]}"
  clean=()
  for file in "${selected[@]}"; do
    if [ "$file" != warned.hasm ]; then clean+=("$file"); fi
  done
  # shellcheck disable=SC2086 # the entry's words are separate arguments
  (cd "$work" && PATH=$bin:$PATH $entry "${clean[@]}") >/dev/null || fail "$id fails on the examples"
  # shellcheck disable=SC2086
  if (cd "$work" && PATH=$bin:$PATH $entry warned.hasm) >/dev/null; then fail "$id passes a warning"; fi
  echo "hook $id: ${#selected[@]} files selected, the examples pass and a warning fails"
done
