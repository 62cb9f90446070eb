#!/usr/bin/env bash
# Drives the bash completion of both programs as bash does: loads the
# completion files, sets COMP_WORDS and COMP_CWORD, calls the function that
# `complete` registered for the command and compares COMPREPLY.
# Usage: completion_test.sh ASSEMBLER_COMPLETION DISASSEMBLER_COMPLETION HOXEN_FORMAT_COMPLETION HOXEN_CHECK_COMPLETION
set -uo pipefail
usage="usage: completion_test.sh ASSEMBLER_COMPLETION DISASSEMBLER_COMPLETION HOXEN_FORMAT_COMPLETION HOXEN_CHECK_COMPLETION"
assembler_file=$(realpath "${1:?$usage}")
disassembler_file=$(realpath "${2:?$usage}")
format_file=$(realpath "${3:?$usage}")
check_file=$(realpath "${4:?$usage}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir src out
touch prog.hasm lib.hasm 'my prog.hasm' prog.hobj old.hobj notes.txt src/inner.hasm src/inner.hobj

# shellcheck source=/dev/null
source "$assembler_file"
# shellcheck source=/dev/null
source "$disassembler_file"
# shellcheck source=/dev/null
source "$format_file"
# shellcheck source=/dev/null
source "$check_file"

passed=0
failed=0

# check EXPECTED COMMAND WORD...: the last word is the one being completed;
# EXPECTED is the sorted replies joined by '|'.
check()
{
    local expected=$1
    shift
    local compspec function
    compspec=$(complete -p "$1" 2>/dev/null)
    function=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<<"$compspec")
    if [[ -z $function ]]; then
        echo "FAIL: no completion function registered for $1"
        ((failed += 1))
        return
    fi
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got == "$expected" ]]; then
        ((passed += 1))
    else
        printf 'FAIL: %s\n  expected %s\n  got      %s\n' "$(printf "'%s' " "$@")" "$expected" "$got"
        ((failed += 1))
    fi
}

# assembler: sources are .hasm files (and folders on the way to them)
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' assembler ''
check 'prog.hasm'                               assembler p
check 'my prog.hasm'                            assembler my
check 'src/inner.hasm'                          assembler src/
check ''                                        assembler nothing
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' assembler prog.hasm ''
# options
check '--help|-h|-o'                            assembler -
check '--help'                                  assembler --
check '-h'                                      assembler -h
check '--help|-h|-o'                            assembler prog.hasm -
# after -o, any file
check 'lib.hasm|my prog.hasm|notes.txt|old.hobj|out|prog.hasm|prog.hobj|src' assembler -o ''
check 'notes.txt'                               assembler -o n
check 'prog.hasm|prog.hobj'                     assembler prog.hasm -o prog
check 'src/inner.hasm|src/inner.hobj'           assembler -o src/
check ''                                        assembler -o -
# an -o that has taken its value is done; its value is never an option
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' assembler -o x.hobj ''
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' assembler -o -o ''
check 'notes.txt'                               assembler -o -o -o n

# disassembler: one object file; later arguments are ignored
check 'old.hobj|out|prog.hobj|src'              disassembler ''
check 'prog.hobj'                               disassembler p
check 'src/inner.hobj'                          disassembler src/
check ''                                        disassembler -
check ''                                        disassembler prog.hobj ''

# hoxen-format: sources, its options, the values of the case options
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' hoxen-format ''
check 'prog.hasm'                               hoxen-format --check p
check '--check|--comment-column='               hoxen-format --c
check '--in-place|--indent='                    hoxen-format --in
check '--mnemonic-case=keep|--mnemonic-case=lower|--mnemonic-case=upper' hoxen-format --mnemonic-case=
check '--suffix-case=keep'                      hoxen-format --suffix-case=k
check 'keep|lower|upper'                        hoxen-format --mnemonic-case ''
check ''                                        hoxen-format --indent ''
check 'lib.hasm|my prog.hasm|out|prog.hasm|src' hoxen-format --indent 4 ''
# the path standard input is named for, any file, as --rcfile takes
check '--stdin-filename=|--suffix-case='         hoxen-format --s
check 'notes.txt'                               hoxen-format --stdin-filename n

# hoxen-check: its options, and a path after those that take one
check '--severity=|--source|--statistics|--stdin-filename=|--summary' hoxen-check --s
check '--unsafe-fixes'                          hoxen-check --u
check 'notes.txt'                               hoxen-check --stdin-filename n

echo "$passed passed, $failed failed"
((failed == 0))
