" HoxenOS assembly source files
autocmd BufNewFile,BufRead *.hasm setfiletype hasm
