# bash completion for hoxen-check(1): options, the values of --format,
# --severity, --disable and --explain (the codes, as the program itself lists
# them), written after "=" or as the next word, and .hasm files.

_hoxen_check()
{
    local cur=${COMP_WORDS[COMP_CWORD]} option= value prefix=
    COMPREPLY=()
    # The option whose value is being written, and what of it is written.
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=} prefix=$option=
    elif ((COMP_CWORD > 0)); then
        option=${COMP_WORDS[COMP_CWORD - 1]} value=$cur
    fi
    case $option in
    --format)
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'text gcc json json-lines sarif github gitlab junit' -- "$value")
        return 0
        ;;
    --severity)
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'error warning note' -- "$value")
        return 0
        ;;
    --explain)
        local codes
        codes=$("${COMP_WORDS[0]}" --list-codes 2>/dev/null | awk '{ print $1 }')
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$codes" -- "$value")
        return 0
        ;;
    --disable)
        # A comma-separated list: complete its last element.
        local done_part=
        [[ $value == *,* ]] && done_part=${value%,*},
        local codes
        codes=$("${COMP_WORDS[0]}" --list-codes 2>/dev/null | awk '$2 == "warning" { print $1 }')
        mapfile -t COMPREPLY < <(compgen -P "$prefix$done_part" -W "all $codes" -- "${value##*,}")
        compopt -o nospace 2>/dev/null
        return 0
        ;;
    --rcfile | --stdin-filename | --project-root)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$value")
        return 0
        ;;
    esac
    case $cur in
    -*)
        mapfile -t COMPREPLY < <(compgen -W '--format= --disable= --severity= --exit-zero --summary --statistics --jobs= --project-root= --rcfile= --exclude=
            --norc --source --no-source --list-codes --explain= -h --help --fix --unsafe-fixes --add-suppressions --diff
            --verbose --stdin-filename= --version' -- "$cur")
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
