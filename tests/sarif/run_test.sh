#!/usr/bin/env bash
# Runs the SARIF schema test against CHECKER; skipped (status 77) until
# `npm ci` in this folder has installed the schema and ajv.
# Usage: run_test.sh CHECKER
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -d node_modules/@microsoft/jest-sarif ] || [ ! -d node_modules/ajv ]; then
  echo "the SARIF schema is not installed: run npm ci in tests/sarif" >&2
  exit 77
fi
HOXEN_CHECK="$1" node --test sarif.test.js
