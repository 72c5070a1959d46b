#!/usr/bin/env bash
# valgrind memcheck of both programs over their success and failure paths:
# no invalid access, nothing definitely lost and no death by a signal,
# whatever the exit status.  Exits 77 (skipped) when a check could not run here.
# Usage: memcheck.sh ENCODE64 DECODE64
set -u
source "$(dirname "$0")/check.sh"
encode64=$1 decode64=$2
dir=$(mktemp -d) || {
    echo "FAIL: cannot make a temporary folder (TMPDIR=${TMPDIR-unset})"
    exit 1
}
trap 'rm -rf "$dir"' EXIT
head -c 100000 /dev/urandom >"$dir/data"

check() { # check NAME INPUT OUTPUT PROGRAM ARGS...
    local name=$1 input=$2 output=$3
    shift 3
    rm -f "$dir/log"
    valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --log-file="$dir/log" "$@" <"$input" >"$output" 2>/dev/null
    local status=$?
    # 99 is valgrind's own verdict; 129 to 192, death by a signal (128 + its
    # number).  A run counts only when valgrind saw the program to its end:
    # where valgrind itself gives up (debug information it cannot read, no
    # temporary folder) its log has no summary.
    if ! grep -q 'ERROR SUMMARY' "$dir/log" 2>/dev/null; then
        fail "$name: valgrind did not run it (status $status)"
        cat "$dir/log" 2>/dev/null
    elif ((status == 99 || (status > 128 && status <= 192))); then
        fail "$name (status $status)"
        cat "$dir/log"
    else
        ok "$name"
    fi
}

for tool in "$encode64" "$decode64"; do
    name=$(basename "$tool")
    check "$name bare argument" /dev/null /dev/null "$tool" bare
    check "$name missing input" /dev/null /dev/null "$tool" -o "$dir/empty" -i "$dir/missing"
    check "$name read error" /dev/null /dev/null "$tool" -i "$dir"
    if [[ -w /dev/full ]]; then
        check "$name write error" "$dir/data" /dev/full "$tool"
    else
        skip "$name write error (no /dev/full here)"
    fi
    check "$name -h" /dev/null /dev/null "$tool" -h
    check "$name -x" /dev/null /dev/null "$tool" -x
    check "$name repeated options" /dev/null /dev/null "$tool" -i "$dir/data" -i /dev/null -o /dev/null -o "$dir/out"
done
check "encode64 -w twice" /dev/null /dev/null "$encode64" -w a -w c
check "encode64 round trip" /dev/null /dev/null "$encode64" -w c -i "$dir/data" -o "$dir/text"
check "decode64 round trip" /dev/null /dev/null "$decode64" -i "$dir/text" -o "$dir/back"
# A run that fails inside the pump, with text already fed: the decoder is aborted.
printf 'Zm9v\n-----BEGIN X-----\nZm9v\n' >"$dir/cut"
check "decode64 block cut short" "$dir/cut" /dev/null "$decode64"
expect "round trip changed the bytes" cmp -s "$dir/data" "$dir/back"
finish
