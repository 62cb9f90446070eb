#!/usr/bin/env bash
# Formats every manual page with groff, all warnings on, and fails on any
# warning or error; man(1) formats each as a reader's terminal of 80 columns
# gets it, and mandoc's lint runs too, where they are installed.
# The pages are those the build wrote, with the version in (BUILD_DIR/man).
# Usage: lint_test.sh MAN_DIR
set -uo pipefail
pages=${1:?usage: lint_test.sh MAN_DIR}
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }
passed=0
failed=0
for page in "$pages"/*.[1-9]; do
    # tbl runs first, as man does for pages that begin with '\" t.
    report=$(groff -t -man -ww -z "$page" 2>&1)
    if command -v man >/dev/null; then
        report+=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    fi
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
