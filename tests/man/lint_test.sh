#!/usr/bin/env bash
# Formats every manual page with groff, all warnings on, and fails on any
# warning or error; mandoc's lint runs too where it is installed.
# Usage: lint_test.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: lint_test.sh SOURCE_DIR}
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }
passed=0
failed=0
for page in "$root"/man/*.[1-9]; do
    # tbl runs first, as man does for pages that begin with '\" t.
    report=$(groff -t -man -ww -z "$page" 2>&1)
    if command -v mandoc >/dev/null; then
        report+=$(mandoc -Tlint -Wwarning "$page" 2>&1)
    fi
    if [[ -n $report ]]; then
        printf 'FAIL: %s\n%s\n' "$page" "$report"
        ((failed += 1))
    else
        ((passed += 1))
    fi
done
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
