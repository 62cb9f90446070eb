" Vim syntax file
" Language:    HoxenOS assembly (.hasm)
" Maintainer:  HoxenOS toolchain team <toolchain@hoxenos.invalid>
"
" Mnemonics (in any case) with their mode suffixes, set and .set, registers,
" label definitions and @references, decimal numbers and ; comments.

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syntax case ignore

" The assembler's opcode table; a test keeps this list equal to it.
let s:mnemonics = [
      \ 'STORE_EPH', 'STORE_EPH_TRAIT', 'STORE_EPH_FAST', 'STORE_PER',
      \ 'STORE_PER_SYNC', 'STORE_PER_TRAIT', 'STORE_PER_SEALED', 'LOAD',
      \ 'LOAD_TRAIT', 'LOAD_RESONANT', 'LOAD_BULK', 'FREE', 'FREE_CASCADE',
      \ 'FREE_SEALED', 'REGION_NEW', 'REGION_NEW_TRAIT', 'REGION_CLONE',
      \ 'REGION_RESIZE', 'REGION_SHRINK', 'REGION_FILL_ASC',
      \ 'REGION_FILL_NOISE', 'REGION_FILL_CONST', 'MEMCOPY', 'MEMCOPY_TRAIT',
      \ 'MEM_CHECK', 'MEM_SEAL', 'ADD', 'ADD_F', 'ADD_SAT', 'SUB', 'SUB_F',
      \ 'MUL', 'MUL_F', 'DIV', 'DIV_F', 'MOD', 'AND', 'OR', 'XOR', 'NOT',
      \ 'SHL', 'SHR', 'CMP_EQ', 'CMP_LT', 'CMP_GT', 'CMP_NEQ',
      \ 'NEURAL_ENERGY', 'RESONANCE_SCORE', 'STABILITY_SCORE', 'ITOF', 'FTOI',
      \ 'JMP', 'JMP_REL', 'BEQ', 'BNE', 'BLT', 'BGT', 'CALL', 'RET', 'YIELD',
      \ 'HALT', 'HALT_ERR', 'NOP', 'NOP_TRACE', 'LOOP', 'TRAP', 'TRAP_RET',
      \ 'MSG_SEND', 'MSG_SEND_TRAIT', 'MSG_BROADCAST', 'MSG_RECV',
      \ 'MSG_RECV_WAIT', 'MSG_PEEK', 'CHAN_OPEN', 'CHAN_CLOSE', 'SIG_RAISE',
      \ 'SIG_WAIT', 'MUTEX_LOCK', 'MUTEX_UNLOCK', 'AGENT_BIND', 'AGENT_QUERY',
      \ 'HVM_NEW', 'HVM_KILL', 'SCHED_RR', 'SCHED_PRIORITY', 'HAL_CALL',
      \ 'HAL_QUERY', 'ENV_GET', 'ENV_SET', 'ENV_ARCH', 'SUB_QUERY',
      \ 'SUB_TUNE', 'TRAIT_DEFINE', 'TRAIT_QUERY', 'LINEAGE_QUERY',
      \ 'LINEAGE_BIND', 'TIMER_GET', 'TIMER_SET', 'TIMER_SLEEP', 'LOG_INFO',
      \ 'LOG_WARN', 'LOG_ERR', 'LOG_TRACE', 'BOOT_QUERY', 'PANIC',
      \ 'DBG_BREAK', 'DBG_DUMP', 'DBG_TRACE_ON', 'DBG_TRACE_OFF',
      \ 'PRIV_CHECK', 'HANDLE_ALLOC', 'HANDLE_FREE', 'HANDLE_TYPE',
      \ 'PRINT_INT', 'PRINT_STR', 'PRINT_HEX', 'PRINT_FLOAT', 'PRINT_NEWLINE',
      \ 'INPUT_INT', 'FILE_OPEN', 'FILE_READ', 'FILE_WRITE', 'FILE_CLOSE',
      \ 'RAND_INT', 'RAND_SEED', 'MATH_SQRT', 'MATH_ABS', 'META_ISA_VER',
      \ ]

" A statement word stands first on its line or after a label's colon, and
" ends at white space, a comma, a comment or the end of the line.
let s:before = '\%(^\|[[:space:]:,]\)\@<='
let s:after = '\%([[:space:],;]\|$\)\@='
execute 'syntax match hasmMnemonic "' . s:before . '\%(' . join(s:mnemonics, '\|') . '\)' . s:after
      \ . '\|' . s:before . '\%(' . join(s:mnemonics, '\|') . '\)\.\@=" nextgroup=hasmMode'
execute 'syntax match hasmSet "' . s:before . '\.set' . s:after . '"'
execute 'syntax match hasmSet "' . s:before . 'set' . s:after . '\|' . s:before . 'set\.\@=" nextgroup=hasmMode'
execute 'syntax match hasmMode contained "\.\%(user\|kernel\|system\)' . s:after . '"'

syntax match hasmNumber '\%(^\|[[:space:]:,]\)\@<=[-+]\=\d\+\%([[:space:],;]\|$\)\@='
syntax match hasmRegister '%[rh][-+]\=\d*\%([[:space:],;]\|$\)\@='
syntax match hasmLabelRef '@[^[:space:],;]*'
syntax match hasmLabel '^[[:space:]]*\zs[^[:space:]:;]\+\ze:'
syntax match hasmComment ';.*$' contains=@Spell

highlight default link hasmMnemonic Keyword
highlight default link hasmSet PreProc
highlight default link hasmMode Type
highlight default link hasmRegister Identifier
highlight default link hasmLabel Label
highlight default link hasmLabelRef Constant
highlight default link hasmNumber Number
highlight default link hasmComment Comment

let b:current_syntax = 'hasm'

let &cpo = s:cpo_save
unlet s:cpo_save
