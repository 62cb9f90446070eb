# bash completion for assembler(1): options, .hasm source files, and any
# file after -o. Needs nothing but bash itself.

_hoxen_assembler()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()

    # The word after an -o is the output path, whatever it holds; an -o
    # that takes a value is not looked at again, as the assembler reads it.
    local i=1
    while ((i < COMP_CWORD)); do
        if [[ ${COMP_WORDS[i]} == -o ]]; then
            if ((i + 1 == COMP_CWORD)); then
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                return 0
            fi
            ((i += 2))
        else
            ((i += 1))
        fi
    done

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-o -h --help' -- "$cur")
        return 0
    fi
    compopt -o filenames 2>/dev/null
    local path
    while IFS= read -r path; do
        [[ -d $path || $path == *.hasm ]] && COMPREPLY+=("$path")
    done < <(compgen -f -- "$cur")
    return 0
}

complete -F _hoxen_assembler assembler
