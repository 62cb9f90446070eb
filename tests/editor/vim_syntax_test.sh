#!/usr/bin/env bash
# Opens .hasm text in Vim with the project's syntax and filetype files and
# checks the highlight group of every column. Usage: vim_syntax_test.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: vim_syntax_test.sh SOURCE_DIR [INSTALLED_SHARE_VIM]}
installed=${2:-}
command -v vim >/dev/null || { echo "vim is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files of the source tree, added to the runtime path; or those installed
# in a share/vim directory, which Vim is given as its $VIM, so that they are
# found as site-wide files are, through $VIM/vimfiles in the default
# runtime path and nothing else.
if [ -n "$installed" ]; then
  VIMRUNTIME=$(vim -N -u NONE -i NONE -n -Es -c 'call writefile([$VIMRUNTIME], "/dev/stdout")' -c 'qa!' </dev/null)
  export VIMRUNTIME VIM=$installed
  setup=()
else
  setup=(-c "set runtimepath^=$root/editors/vim")
fi

# One line of source, then one character per column for its group:
# M mnemonic, S set, D mode suffix, R register, L label definition,
# @ label reference, N number, C comment, and . for none.
cases=(
  'ADD %r5, %r7'                  'MMM.RRR..RRR'
  'add.kernel %r5 %r7'            'MMMDDDDDDD.RRR.RRR'
  'Msg_Recv_Wait.SYSTEM %H3'      'MMMMMMMMMMMMMDDDDDDD.RRR'
  'NOP.user'                      'MMMDDDDD'
  'NOP.reserved'                  'MMM.........'
  'NOP.kernel.x'                  'MMM.........'
  'ADD_F 1, -1'                   'MMMMM.N..NN'
  'ADDX %r1'                      '.....RRR'
  'LDI %r1'                       '....RRR'
  '.ADD 1'                        '.....N'
  'set %r3, 42'                   'SSS.RRR..NN'
  '.SET %r3, 42'                  'SSSS.RRR..NN'
  'set.kernel %r3, 1'             'SSSDDDDDDD.RRR..N'
  '.set.kernel 1'                 '............N'
  'loop:   JMP @loop'             'LLLL....MMM.@@@@@'
  'start:NOP'                     'LLLLL.MMM'
  'NOP:'                          'LLL.'
  '  loop: ; just a label'        '..LLLL..CCCCCCCCCCCCCC'
  '; LOOP 1 %r2 @x'               'CCCCCCCCCCCCCCC'
  'HALT ; stop'                   'MMMM.CCCCCC'
  'JMP 0x10'                      'MMM.....'
)

: > "$work/cases.hasm"
: > "$work/expected"
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  printf '%s\n' "${cases[i]}" >> "$work/cases.hasm"
  printf '%s\n' "${cases[i + 1]}" >> "$work/expected"
done

cat > "$work/dump.vim" <<'VIM'
let s:letters = {'hasmMnemonic': 'M', 'hasmSet': 'S', 'hasmMode': 'D', 'hasmRegister': 'R',
      \ 'hasmLabel': 'L', 'hasmLabelRef': '@', 'hasmNumber': 'N', 'hasmComment': 'C'}
let s:out = ['filetype=' . &filetype]
for s:lnum in range(1, line('$'))
  let s:mask = ''
  for s:col in range(1, len(getline(s:lnum)))
    let s:mask .= get(s:letters, synIDattr(synID(s:lnum, s:col, 1), 'name'), '.')
  endfor
  call add(s:out, s:mask)
endfor
call writefile(s:out, $MASKS)
VIM

MASKS="$work/masks" vim -N -u NONE -i NONE -n -Es \
  "${setup[@]}" -c 'filetype on' -c 'syntax on' \
  -c "edit $work/cases.hasm" -c "source $work/dump.vim" -c 'qa!' </dev/null

failed=0
if [ "$(head -n 1 "$work/masks")" != "filetype=hasm" ]; then
  echo "FAIL: a .hasm file gets $(head -n 1 "$work/masks"), not filetype=hasm"
  failed=1
fi
paste -d '\n' "$work/cases.hasm" "$work/expected" <(tail -n +2 "$work/masks") |
  while IFS= read -r line && IFS= read -r want && IFS= read -r got; do
    if [ "$want" != "$got" ]; then
      printf 'FAIL: %s\n  expected %s\n  got      %s\n' "$line" "$want" "$got"
      echo x >> "$work/failures"
    fi
  done
[ -e "$work/failures" ] && failed=1

# Every example program opens without a Vim error.
for example in "$root"/examples/*.hasm; do
  if ! vim -N -u NONE -i NONE -n -Es "${setup[@]}" -c 'filetype on' -c 'syntax on' \
      -c "edit $example" -c 'redraw' -c 'qa!' </dev/null; then
    echo "FAIL: vim reports an error on $example"
    failed=1
  fi
done

total=$(( ${#cases[@]} / 2 ))
if [ "$failed" -ne 0 ]; then
  echo "vim syntax: failures among $total lines"
  exit 1
fi
echo "vim syntax: $total lines highlighted as expected"
