" hoxen-lsp for .hasm buffers in Vim, through the vim-lsp plugin
" (prabirshrestha/vim-lsp). Source this file from your vimrc, with the
" hasm filetype and highlighting (editors/vim) on the runtimepath:
"
"   set runtimepath+=/usr/share/vim/vimfiles
"   source /usr/share/hoxen-toolchain/editors/vim/lsp/hoxen_lsp.vim
"
" g:hoxen_lsp_command (a list) replaces the command, ['hoxen-lsp'].
if exists('g:loaded_hoxen_lsp')
  finish
endif
let g:loaded_hoxen_lsp = 1

function! s:command(server_info) abort
  return get(g:, 'hoxen_lsp_command', ['hoxen-lsp'])
endfunction

function! s:register() abort
  if !executable(s:command({})[0])
    return
  endif
  call lsp#register_server({
        \ 'name': 'hoxen-lsp',
        \ 'cmd': function('s:command'),
        \ 'allowlist': ['hasm'],
        \ })
endfunction

augroup hoxen_lsp
  autocmd!
  autocmd User lsp_setup call s:register()
augroup END
