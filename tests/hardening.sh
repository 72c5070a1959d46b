#!/usr/bin/env bash
# The five hardening features Debian's hardening-check looks for, read off
# each program with readelf: position-independent, stack protector, fortified
# libc calls, read-only relocations, immediate binding.
# Usage: hardening.sh PROGRAM...
set -u
passed=0 failures=0
for program in "$@"; do
    headers=$(readelf -lhd --dyn-syms -W "$program")
    check() { # check FEATURE PATTERN
        if grep -qE "$2" <<<"$headers"; then
            passed=$((passed + 1))
        else
            echo "FAIL: $program: $1"
            failures=$((failures + 1))
        fi
    }
    check "position-independent executable" 'Type: +DYN'
    check "stack protector" '__stack_chk_fail'
    check "fortified calls" ' __[a-z]+_chk(@|$)'
    check "read-only relocations" 'GNU_RELRO'
    check "immediate binding" 'BIND_NOW|FLAGS_1.*NOW'
done
echo "$passed passed, $failures failed"
((failures == 0))
