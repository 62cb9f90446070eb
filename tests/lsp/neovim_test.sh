#!/usr/bin/env bash
# Headless Neovim opens a .hasm file with editors/neovim and editors/vim on its
# runtimepath and the server's folder on PATH; the diagnostics it shows must
# be the checker's, at their lines and columns (0-based) and severities.
# Usage: neovim_test.sh SOURCE_DIR SERVER
set -euo pipefail
source_dir=$1
server=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'loop: ADD %%r1, 0x10\n        JMP @Loop\n' > "$work/t.hasm"
cat > "$work/show.lua" <<'LUA'
local buffer = vim.api.nvim_get_current_buf()
local shown = vim.wait(10000, function() return #vim.diagnostic.get(buffer) >= 3 end, 20)
for _, d in ipairs(vim.diagnostic.get(buffer)) do
  io.stdout:write(string.format('%d:%d %d %s\n', d.lnum, d.col, d.severity, d.message))
end
io.stdout:write(shown and 'shown\n' or 'timed out\n')
vim.cmd('qa!')
LUA
expected="0:15 2 operand '0x10' is read as 0
1:12 1 undefined label 'Loop'
1:12 3 did you mean 'loop'?
shown"
cd "$work"
actual=$(PATH="$(dirname "$server"):$PATH" HOME="$work" timeout 60 nvim --headless -u NONE -i NONE \
  --cmd "set runtimepath^=$source_dir/editors/vim,$source_dir/editors/neovim" --cmd 'filetype on' \
  -c 'runtime plugin/hoxen_lsp.lua' -c 'edit t.hasm' -c 'luafile show.lua' 2>&1)
if [ "$actual" != "$expected" ]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" >&2
  exit 1
fi
echo "neovim: the diagnostics of hoxen-lsp are shown"
