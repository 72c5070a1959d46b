#!/usr/bin/env bash
# The manual pages render without a warning from man or mandoc, each names
# every option of its program's usage text, and the usage synopses of the
# manual pages and of the README agree with the programs' own usage text.
# Each page's DIAGNOSTICS and the README's table of messages list exactly
# the texts the programs print (LIST_TEXTS prints them).
# Exits 77 (skipped) without man.  Usage: man.sh MAN_DIR README ENCODE64 DECODE64 LIST_TEXTS
set -u
source "$(dirname "$0")/check.sh"
man_dir=$1 readme=$2 list_texts=$5
if ! command -v man >/dev/null; then
    echo "skipped: man-db is not installed"
    exit 77
fi
render() { LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$1" 2>/dev/null | col -b; }
# The options of a usage text with their operands ("-i input"), one a line,
# however the option lines are indented.
usage_options() { sed -nE 's/^[[:space:]]*(-[a-z?])( ([a-z]+))?[[:space:]]{2,}.*/\1 \3/p' | sed 's/ $//' | sort -u; }
# The same of a rendered SYNOPSIS: "[-i input]" and "-h | -?" alike.
synopsis_options() { sed -n '/^SYNOPSIS/,/^[A-Z]/p' | grep -oE '(^|[ [|])-[a-z?]( [a-z]+)?' | sed -E 's/^[ [|]//' | sort -u; }

starts_with() { [[ $1 == "$2"* ]]; }
usage_of() { # the usage text as -h gives it (on standard error, with any status)
    "$1" -h 2>&1 >/dev/null </dev/null
}
encode64_usage=$(usage_of "$3")
# The texts a page's DIAGNOSTICS lists: its items, the errno numbers and the
# usage text aside, without the program's name.
diagnostics() {
    sed -n '/^\.Sh DIAGNOSTICS/,/^\.Sh /p' "$1" | sed -n 's/^\.It //p' | grep -vE '^[0-9]+$|^Usage: ' |
        sed -E 's/\\\(dq/"/g; s/\\e/\\/g; s/\\&//g; s/^(en|de)code64: //' | sort -u
}
# expect_same WHAT EXPECTED LISTED: the two lists of texts are the same.
expect_same() {
    local missing extra
    missing=$(comm -23 <(echo "$2") <(echo "$3"))
    extra=$(comm -13 <(echo "$2") <(echo "$3"))
    expect "$1 lacks: ${missing//$'\n'/ | }" test -z "$missing"
    expect "$1 lists what the programs do not print: ${extra//$'\n'/ | }" test -z "$extra"
}
for program in "$3" "$4"; do
    name=$(basename "$program")
    page=$man_dir/$name.1
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then fail "$name.1 warns: $warnings"; else ok; fi
    if command -v mandoc >/dev/null; then
        # Warnings and worse: section order, macro use, a missing .Os.
        lint=$(mandoc -Tlint -W warning "$page" 2>&1)
        if [[ -n $lint ]]; then fail "mandoc: $lint"; else ok; fi
    else
        skip "mandoc -Tlint (mandoc is not installed)"
    fi

    rendered=$(render "$page")
    usage=$(usage_of "$program")
    options=$(usage_options <<<"$usage")
    if [[ -z $options ]]; then
        fail "$name: no option found in its usage text"
        continue
    fi
    flags=$(cut -d' ' -f1 <<<"$options")
    flags+=$'\n-h\n-?'
    [[ $name == decode64 ]] && flags+=$'\n-d'
    for flag in $flags; do
        expect "$name.1 lacks $flag" grep -qF -- "$flag" <<<"$rendered"
    done
    # Each option of the usage text stands in the SYNOPSIS with its operand,
    # and the SYNOPSIS has no other but -h, -? and -d (and the long options).
    synopsis=$(synopsis_options <<<"$rendered")
    missing=$(comm -23 <(echo "$options") <(echo "$synopsis"))
    extra=$(comm -13 <(echo "$options") <(echo "$synopsis") | grep -vxE -- '-[dh?]')
    expect "$name.1 SYNOPSIS lacks: ${missing//$'\n'/, }" test -z "$missing"
    expect "$name.1 SYNOPSIS has what the usage text lacks: ${extra//$'\n'/, }" test -z "$extra"
    expect_same "$name.1 DIAGNOSTICS" "$("$list_texts" "$name" | sort -u)" "$(diagnostics "$page")"
    # The README shows encode64's usage text, of which decode64's is the start.
    expect "$name: its usage text is not the start of encode64's" \
        starts_with "${encode64_usage/Usage: encode64/Usage: $name}" "$usage"
done
# The first fenced block of the README's Usage section.
readme_usage=$(sed -n '/^## Usage/,/^## /p' "$readme" | awk '/^```/ { n++; next } n == 1')
expect "the README's usage block is not encode64's usage text" test "$readme_usage" == "$encode64_usage"
readme_texts=$(sed -n '/^## Exit status and messages/,/^## /p' "$readme" |
    sed -nE 's/^\| `([^`]*)` \|.*/\1/p' | sort -u)
expect_same "the README's table of messages" "$("$list_texts" all | sort -u)" "$readme_texts"
finish
