#!/usr/bin/env bash
# Runs the vscode-jsonrpc client test against SERVER; skipped (status 77)
# until `npm ci` in this folder has installed vscode-jsonrpc.
# Usage: run_test.sh SERVER
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -d node_modules/vscode-jsonrpc ]; then
  echo "vscode-jsonrpc is not installed: run npm ci in tests/lsp/client" >&2
  exit 77
fi
HOXEN_LSP="$1" node --test client.test.js
