# Bash completion for encode64 and decode64.  bash-completion loads it by
# the name of either program; it needs nothing of bash-completion's own.

# Appends each of candidates that starts with what was typed, quoted as the
# shell needs: within the quote the word was begun with, or with backslashes.
_encode64_offer()
{
    local typed=$1 quote='' candidate
    shift
    case $typed in
    \"* | \'*) quote=${typed:0:1} typed=${typed:1} ;;
    *) typed=${typed//\\/} ;;
    esac
    for candidate in "$@"; do
        [[ $candidate == "$typed"* ]] || continue
        if [[ -n $quote ]]; then
            COMPREPLY+=("$quote$candidate$quote")
        else
            COMPREPLY+=("$(printf '%q' "$candidate")")
        fi
    done
}

_encode64()
{
    local program=${COMP_WORDS[0]##*/} current=${COMP_WORDS[COMP_CWORD]} previous=''
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $previous in
    -i | -o)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$current")
        return
        ;;
    -w)
        # "c" stands for CERTIFICATE; the rest are the labels of RFC 7468.
        [[ $program == encode64 ]] &&
            _encode64_offer "$current" c CERTIFICATE "X509 CRL" "CERTIFICATE REQUEST" PKCS7 \
                CMS "PRIVATE KEY" "ENCRYPTED PRIVATE KEY" "ATTRIBUTE CERTIFICATE" "PUBLIC KEY"
        return
        ;;
    esac
    if [[ $current == -* ]]; then
        # What --help lists; the ? escaped, so that no file name replaces it.
        local options='-d -h -\? -i -o --help --version'
        [[ $program == encode64 ]] && options='-h -\? -i -o -w --help --version'
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
    fi
}
complete -F _encode64 encode64 decode64
