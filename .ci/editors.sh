#!/usr/bin/env bash
# Installs the pinned grammar tooling (vscode-textmate, vscode-oniguruma, from
# tests/editor/package-lock.json) and runs the node test that tokenises the
# example programs with the VS Code grammar; then installs the VS Code
# extension's own lock file and packages it to a .vsix, as its README says.
# Usage: .ci/editors.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/editor"
command -v node >/dev/null && command -v npm >/dev/null || { echo "editors: node and npm are needed" >&2; exit 1; }
npm ci --no-audit --no-fund --loglevel=error
node --test grammar.test.js

cd ../../editors/vscode
npm ci --no-audit --no-fund --loglevel=error
npm run --silent package >/dev/null
python3 -c 'import sys, zipfile; sys.exit("extension/dist/extension.js" not in zipfile.ZipFile(sys.argv[1]).namelist())' \
  hasm-0.1.0.vsix || { echo "editors: the .vsix lacks the client" >&2; exit 1; }
echo "editors: packaged hasm-0.1.0.vsix"
