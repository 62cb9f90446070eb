#!/usr/bin/env bash
# Installs the pinned grammar tooling (vscode-textmate, vscode-oniguruma, from
# tests/editor/package-lock.json) and runs the node test that tokenises the
# example programs with the VS Code grammar; then installs the VS Code
# extension's own lock file and packages it to a .vsix, as its README says,
# and loads that .vsix's bundle to start the server of build/ (or of HOXEN_LSP).
# Usage: .ci/editors.sh
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
server=$(realpath "${HOXEN_LSP:-$root/build/bin/hoxen-lsp}")
cd "$root/tests/editor"
command -v node >/dev/null && command -v npm >/dev/null || { echo "editors: node and npm are needed" >&2; exit 1; }
npm ci --no-audit --no-fund --loglevel=error
node --test grammar.test.js

cd ../../editors/vscode
npm ci --no-audit --no-fund --loglevel=error
npm run --silent package >/dev/null
vsix=hasm-$(node -p 'require("./package.json").version').vsix
HOXEN_VSIX=$PWD/$vsix HOXEN_LSP=$server node --test "$root/tests/editor/vsix.test.js"
echo "editors: packaged $vsix, which starts hoxen-lsp"
