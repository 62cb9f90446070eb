# bash completion for hoxen-format(1): options, the values of the case
# options (also after a blank), a settings file after --rcfile, a file after
# --stdin-filename, and .hasm files.

_hoxen_format()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
    --mnemonic-case | --suffix-case)
        mapfile -t COMPREPLY < <(compgen -W 'keep upper lower' -- "$cur")
        return 0
        ;;
    --indent | --comment-column)
        return 0
        ;;
    --rcfile | --stdin-filename)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
        ;;
    esac
    case $cur in
    --mnemonic-case=* | --suffix-case=*)
        mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W 'keep upper lower' -- "${cur#*=}")
        return 0
        ;;
    -*)
        mapfile -t COMPREPLY < <(compgen -W '--check --diff -i --in-place --indent= --comment-column=
            --mnemonic-case= --suffix-case= --rcfile= --norc --exclude= --stdin-filename= -h --help --version' -- "$cur")
        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
        ;;
    esac
    compopt -o filenames 2>/dev/null
    local path
    while IFS= read -r path; do
        [[ -d $path || $path == *.hasm ]] && COMPREPLY+=("$path")
    done < <(compgen -f -- "$cur")
    return 0
}

complete -F _hoxen_format hoxen-format
