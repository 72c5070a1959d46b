#!/usr/bin/env bash
# The five hardening features Debian's hardening-check looks for, read off
# each program with readelf: position-independent, stack protector, fortified
# libc calls, read-only relocations, immediate binding.
# Usage: hardening.sh [--fortify-probe PROBE] [--unoptimised REASON] PROGRAM...
#   PROBE: a program built with -O2 -D_FORTIFY_SOURCE=2 that makes a fortified
#   call where this compiler and C library fortify at all; where it has none,
#   the fortified-calls check is skipped.  REASON (when not empty): why this
#   build cannot fortify (no optimisation); the check is skipped, saying so.
# Exits 77 when a check was skipped and none failed.
set -u
source "$(dirname "$0")/check.sh"
probe="" unoptimised=""
while [[ ${1:-} == --* ]]; do
    case $1 in
    --fortify-probe) probe=$2 ;;
    --unoptimised) unoptimised=$2 ;;
    *)
        echo "hardening.sh: unknown option $1" >&2
        exit 2
        ;;
    esac
    shift 2
done
fortify_skip=""
if [[ -n $unoptimised ]]; then
    fortify_skip=$unoptimised
elif [[ -n $probe ]] && ! readelf --dyn-syms -W "$probe" | grep -qE ' __[a-z]+_chk(@|$)'; then
    fortify_skip="this compiler and C library fortify no call, even at -O2 (see $(basename "$probe"))"
fi
for program in "$@"; do
    headers=$(readelf -lhd --dyn-syms -W "$program")
    check() { # check FEATURE PATTERN
        expect "$program: $1" grep -qE "$2" <<<"$headers"
    }
    check "position-independent executable" 'Type: +DYN'
    check "stack protector" '__stack_chk_fail'
    if [[ -n $fortify_skip ]]; then
        skip "$program: fortified calls: $fortify_skip"
    else
        check "fortified calls" ' __[a-z]+_chk(@|$)'
    fi
    check "read-only relocations" 'GNU_RELRO'
    check "immediate binding" 'BIND_NOW|FLAGS_1.*NOW'
done
finish
