# bash completion for hoxen-check(1): options, the values of --format and
# --disable (the warning codes, as the program itself lists them), and .hasm
# files.

_hoxen_check()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    case $cur in
    --format=*)
        mapfile -t COMPREPLY < <(compgen -P --format= -W 'text gcc json' -- "${cur#--format=}")
        return 0
        ;;
    --disable=*)
        # A comma-separated list: complete its last element.
        local value=${cur#--disable=} done_part=
        [[ $value == *,* ]] && done_part=${value%,*},
        local codes
        codes=$("${COMP_WORDS[0]}" --list-codes 2>/dev/null | awk '$2 == "warning" { print $1 }')
        mapfile -t COMPREPLY < <(compgen -P "--disable=$done_part" -W "$codes" -- "${value##*,}")
        compopt -o nospace 2>/dev/null
        return 0
        ;;
    -*)
        mapfile -t COMPREPLY < <(compgen -W '--format= --disable= --source --no-source --list-codes -h --help --version' -- "$cur")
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

complete -F _hoxen_check hoxen-check
