-- hoxen-lsp for .hasm buffers in Neovim 0.7 and later, with the built-in
-- client and no plugin. Put this folder and editors/vim (the filetype and
-- the highlighting) on the runtimepath:
--
--   set runtimepath+=/usr/share/hoxen-toolchain/editors/neovim,/usr/share/vim/vimfiles
--
-- vim.g.hoxen_lsp_command (a list) replaces the command, { 'hoxen-lsp' }.
if vim.g.loaded_hoxen_lsp then
  return
end
vim.g.loaded_hoxen_lsp = true

-- Neovim 0.7 has no vim.lsp.start: one client serves every hasm buffer.
local client_id = nil

local function attach(buffer)
  local command = vim.g.hoxen_lsp_command or { 'hoxen-lsp' }
  if vim.fn.executable(command[1]) == 0 then
    vim.notify('hoxen-lsp: ' .. command[1] .. ' is not executable', vim.log.levels.WARN)
    return
  end
  local config = {
    name = 'hoxen-lsp',
    cmd = command,
    root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ':p:h'),
  }
  if vim.lsp.start then
    vim.lsp.start(config, { bufnr = buffer })
    return
  end
  if not client_id or vim.lsp.client_is_stopped(client_id) then
    client_id = vim.lsp.start_client(config)
  end
  if client_id then
    vim.lsp.buf_attach_client(buffer, client_id)
  end
end

vim.api.nvim_create_autocmd('FileType', {
  group = vim.api.nvim_create_augroup('hoxen_lsp', { clear = true }),
  pattern = 'hasm',
  callback = function(event)
    attach(event.buf)
  end,
})
