#!/usr/bin/env bash
# The manual pages render without a warning from man or mandoc, and each names
# every option of its program's usage text.  Exits 77 (skipped) without mandoc's
# lint.  Usage: man.sh MAN_DIR ENCODE64 DECODE64
set -u
man_dir=$1
if ! command -v man >/dev/null; then
    echo "skipped: man-db is not installed"
    exit 77
fi
passed=0 failures=0 skipped=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$2" "$3"; do
    name=$(basename "$program")
    page=$man_dir/$name.1
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then fail "$name.1 warns: $warnings"; else passed=$((passed + 1)); fi
    if command -v mandoc >/dev/null; then
        # Warnings and worse: section order, macro use, a missing .Os.
        lint=$(mandoc -Tlint -W warning "$page" 2>&1)
        if [[ -n $lint ]]; then fail "mandoc: $lint"; else passed=$((passed + 1)); fi
    else
        echo "skipped: mandoc -Tlint (mandoc is not installed)"
        skipped=$((skipped + 1))
    fi

    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
    # Options as the usage text lists them ("-i input ..." at the start of a line).
    usage=$("$program" -h 2>&1 >/dev/null </dev/null)
    options=$(grep -oE '^-[a-z?]' <<<"$usage" | sort -u)
    [[ $name == decode64 ]] && options+=$'\n-h\n-?'
    for option in $options; do
        if grep -qF -- "$option" <<<"$rendered"; then passed=$((passed + 1)); else fail "$name.1 lacks $option"; fi
    done
done

echo "$passed passed, $failures failed, $skipped skipped"
((failures == 0)) || exit 1
((skipped == 0)) || exit 77
