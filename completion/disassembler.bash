# bash completion for disassembler(1): one .hobj object file. Later
# arguments are ignored by the program, so nothing is offered for them.
# Needs nothing but bash itself.

_hoxen_disassembler()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    ((COMP_CWORD == 1)) || return 0
    compopt -o filenames 2>/dev/null
    local path
    while IFS= read -r path; do
        [[ -d $path || $path == *.hobj ]] && COMPREPLY+=("$path")
    done < <(compgen -f -- "$cur")
    return 0
}

complete -F _hoxen_disassembler disassembler
