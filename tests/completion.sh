#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the function called, COMPREPLY checked.  Usage: completion.sh FILE
set -u
source "$(dirname "$0")/check.sh"
source "$1"
dir=$(mktemp -d) || {
    echo "FAIL: cannot make a temporary folder (TMPDIR=${TMPDIR-unset})"
    exit 1
}
trap 'rm -rf "$dir"' EXIT
touch "$dir/cert.der" "$dir/cert.pem" "$dir/other"

# offers 'EXPECTED REPLIES, one per line' WORD...: completes the last word.
offers() {
    local expected=$1
    shift
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
    _encode64
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    if [[ $got == "$(sort <<<"$expected" | sed '/^$/d')" ]]; then
        ok
    else
        fail "$*: offered [${got//$'\n'/] [}], expected [${expected//$'\n'/] [}]"
    fi
}

all_labels='c
CERTIFICATE
X509\ CRL
CERTIFICATE\ REQUEST
PKCS7
CMS
PRIVATE\ KEY
ENCRYPTED\ PRIVATE\ KEY
ATTRIBUTE\ CERTIFICATE
PUBLIC\ KEY'
offers "$all_labels" encode64 -w ''
offers 'ENCRYPTED\ PRIVATE\ KEY' encode64 -w ENC
offers 'PRIVATE\ KEY' encode64 -i x -w 'PRIVATE\ K'
offers '"PRIVATE KEY"' encode64 -w '"PRI'
offers "'X509 CRL'" /usr/bin/encode64 -w "'X"
offers 'CERTIFICATE
CERTIFICATE\ REQUEST
CMS' encode64 -w C
offers '' encode64 -w Q
offers '' decode64 -w ''
offers "$dir/cert.der
$dir/cert.pem" encode64 -i "$dir/cert"
offers "$dir/other" decode64 -o "$dir/o"
offers '-h
-?
-i
-o
-w
--help
--version' encode64 -
offers '-d
-h
-?
-i
-o
--help
--version' decode64 -i x -
offers '--version' decode64 --v
for program in encode64 decode64; do
    expect "complete -p $program: $(complete -p "$program" 2>&1)" \
        test "$(complete -p "$program")" == "complete -F _encode64 $program"
done
finish
