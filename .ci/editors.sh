#!/usr/bin/env bash
# Installs the pinned grammar tooling (vscode-textmate, vscode-oniguruma, from
# tests/editor/package-lock.json) and runs the node test that tokenises the
# example programs with the VS Code grammar.
# Usage: .ci/editors.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/editor"
command -v node >/dev/null && command -v npm >/dev/null || { echo "editors: node and npm are needed" >&2; exit 1; }
npm ci --no-audit --no-fund --loglevel=error
node --test grammar.test.js
