#!/usr/bin/env bash
# Headless Neovim opens a .hasm file with editors/neovim and editors/vim on its
# runtimepath and the server's folder on PATH; the diagnostics it shows must
# be the checker's, at their lines and columns (0-based) and severities. Then,
# with the README's fix-on-save autocommand, writing the buffer writes it with
# its safe fixes applied.
# Usage: neovim_test.sh SOURCE_DIR SERVER
set -euo pipefail
source_dir=$1
server=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'loop: ADD %%r1, 0x10\n        JMP @Loop\n' > "$work/t.hasm"
cat > "$work/fix_on_save.lua" <<'LUA'
vim.api.nvim_create_autocmd('BufWritePre', {
  pattern = '*.hasm',
  callback = function(event)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(event.buf),
      range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } },
      context = { diagnostics = {}, only = { 'source.fixAll.hoxen' } },
    }
    local answers = vim.lsp.buf_request_sync(event.buf, 'textDocument/codeAction', params, 2000)
    for client_id, answer in pairs(answers or {}) do
      for _, action in ipairs(answer.result or {}) do
        vim.lsp.util.apply_workspace_edit(action.edit, vim.lsp.get_client_by_id(client_id).offset_encoding)
      end
    end
  end,
})
LUA
cat > "$work/show.lua" <<'LUA'
local buffer = vim.api.nvim_get_current_buf()
local shown = vim.wait(10000, function() return #vim.diagnostic.get(buffer) >= 3 end, 20)
for _, d in ipairs(vim.diagnostic.get(buffer)) do
  io.stdout:write(string.format('%d:%d %d %s\n', d.lnum, d.col, d.severity, d.message))
end
io.stdout:write(shown and 'shown\n' or 'timed out\n')
vim.api.nvim_buf_set_lines(buffer, 0, -1, false, { 'loop: ADD.usr %r1, %r2', '        JMP @loop' })
vim.cmd('silent write')
io.stdout:write(table.concat(vim.fn.readfile('t.hasm'), '\n') .. '\n')
vim.cmd('qa!')
LUA
# The unknown mode suffix is written '.user' (README: hoxen-check --fix).
expected="0:15 2 operand '0x10' is read as 0
1:12 1 undefined label 'Loop'
1:12 3 did you mean 'loop'?
shown
loop: ADD.user %r1, %r2
        JMP @loop"
cd "$work"
actual=$(PATH="$(dirname "$server"):$PATH" HOME="$work" timeout 60 nvim --headless -u NONE -i NONE \
  --cmd "set runtimepath^=$source_dir/editors/vim,$source_dir/editors/neovim" --cmd 'filetype on' \
  -c 'runtime plugin/hoxen_lsp.lua' -c 'luafile fix_on_save.lua' -c 'edit t.hasm' -c 'luafile show.lua' 2>&1)
if [ "$actual" != "$expected" ]; then
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual" >&2
  exit 1
fi
echo "neovim: the diagnostics of hoxen-lsp are shown, and its safe fixes applied on saving"
