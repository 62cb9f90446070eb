#!/usr/bin/env bash
# Installs the pinned grammar tooling (vscode-textmate, vscode-oniguruma, from
# tests/editor/package-lock.json) and runs the node test that tokenises the
# example programs with the VS Code grammar; then installs the VS Code
# extension's own lock file and packages it to a .vsix of the release's
# version (the server's), as its README says, and loads that .vsix's bundle
# to start the server of build/ (or of HOXEN_LSP).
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
version=$("$server" --version | sed -n 's/^hoxen-lsp //p')
vsix=hasm-$version.vsix
npm run --silent package -- "$version" --no-update-package-json --no-git-tag-version --out "$vsix" >/dev/null
HOXEN_VSIX=$PWD/$vsix HOXEN_LSP=$server node --test "$root/tests/editor/vsix.test.js"
echo "editors: packaged $vsix, which starts hoxen-lsp"
