#!/usr/bin/env bash
# Benchmark harness: prints Markdown tables of
#  - whole-process throughput and CPU time (medians of repeated runs) of
#    encode64 and decode64 on 1, 16 and 256 MiB, beside coreutils base64,
#    openssl base64 and the ceiling program (the NSS codec driven from memory
#    in the programs' call pattern);
#  - instructions executed (callgrind) for ours and the ceiling on 4 MiB;
#  - start-up cost per run on 1.5 KB against coreutils base64, in time and
#    in instructions;
#  - peak resident memory.
# Usage: bench/run.sh [--quick | --check] [BUILD_DIR]
#   BUILD_DIR: a configured build of this project (default: a Release build
#   in build-bench, made first).  --quick: tiny sizes and few runs, to check
#   that the harness works; its figures mean nothing.  --check: only the
#   instruction ratios on 4 MiB, and a non-zero exit when one is above its
#   bar, to see the headroom before submitting a change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The bars of --check, in instructions against the ceiling.  decode64's
# fgets reading costs about 1.75 % over the ceiling's memchr; the line
# filter, the text grammar and the pump's per-line steps take the rest.
encode_bar=1.01 decode_bar=1.04
quick=false check=false
case ${1:-} in
--quick) quick=true && shift ;;
--check) check=true && shift ;;
esac
build=${1:-$root/build-bench}
if [[ -z ${1:-} ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target encode64 decode64 ceiling empty_linked medians >/dev/null
encode64=$build/encoder/encode64
decode64=$build/decoder/decode64
ceiling=$build/bench/ceiling
empty_linked=$build/bench/empty_linked
medians=$build/bench/medians

if $quick; then
    sizes=(1) callgrind_kib=256 startup_runs=20
else
    sizes=(1 16 256) callgrind_kib=4096 startup_runs=1000
fi
$check && sizes=() # the instructions alone
runs_for() {
    if $quick; then echo 2; else case $1 in 1) echo 21 ;; 16) echo 9 ;; *) echo 5 ;; esac; fi
}

data=$(mktemp -d) || {
    echo "run.sh: cannot make a temporary folder (TMPDIR=${TMPDIR-unset})" >&2
    exit 1
}
trap 'rm -rf "$data"' EXIT

# time_command RUNS COMMAND...: prints "mean_seconds cpu_seconds".
# hyperfine -N splits its command as a POSIX shell would: each word is put
# in single quotes (printf %q's $'...' form, which it would take for a word of
# a non-ASCII path under the C locale, it does not know).
time_command() {
    local runs=$1 word command=""
    shift
    for word; do
        command+="'${word//\'/\'\\\'\'}' "
    done
    if ! hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$data/t.csv" \
        --output null -- "$command" >"$data/hyperfine.log" 2>&1; then
        echo "run.sh: hyperfine failed on $command:" >&2
        cat "$data/hyperfine.log" >&2
        return 1
    fi
    awk -F, 'NR == 2 { printf "%s %s\n", $2, $5 + $6 }' "$data/t.csv"
}

# instructions COMMAND...: instructions executed, counted by callgrind.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
    "$(. /etc/os-release && echo "$PRETTY_NAME"); $(uname -r)"
echo
((${#sizes[@]})) && echo "| size | direction | program | wall ms, median | CPU ms, median | MiB/s |" &&
    echo "|---:|---|---|---:|---:|---:|"
for size in "${sizes[@]}"; do
    head -c "$((size << 20))" /dev/urandom >"$data/bytes"
    "$encode64" -i "$data/bytes" -o "$data/text.e64"
    base64 "$data/bytes" >"$data/text.b64"
    openssl base64 -e -in "$data/bytes" -out "$data/text.ossl"
    runs=$(runs_for "$size")
    while read -r direction program command; do
        read -r wall cpu < <(eval '"$medians"' "$runs" "$command")
        awk -v s="$size" -v d="$direction" -v p="$program" -v m="$wall" -v c="$cpu" \
            'BEGIN { printf "| %d MiB | %s | %s | %.1f | %.1f | %.0f |\n", s, d, p, m * 1000, c * 1000, s / m }'
    done <<EOF_COMMANDS
encode encode64 "$encode64" -i "$data/bytes"
encode ceiling "$ceiling" encode "$data/bytes"
encode base64 base64 "$data/bytes"
encode openssl openssl base64 -e -in "$data/bytes"
decode decode64 "$decode64" -i "$data/text.e64"
decode ceiling "$ceiling" decode "$data/text.e64"
decode base64 base64 -d "$data/text.b64"
decode openssl openssl base64 -d -in "$data/text.ossl"
EOF_COMMANDS
done

echo
head -c "$((callgrind_kib << 10))" /dev/urandom >"$data/bytes"
"$encode64" -i "$data/bytes" -o "$data/text.e64"
ours_encode=$(instructions "$encode64" -i "$data/bytes")
ceiling_encode=$(instructions "$ceiling" encode "$data/bytes")
ours_decode=$(instructions "$decode64" -i "$data/text.e64")
ceiling_decode=$(instructions "$ceiling" decode "$data/text.e64")
echo "| callgrind, $callgrind_kib KiB | ours | ceiling | ours / ceiling |"
echo "|---|---:|---:|---:|"
echo "| encode | $ours_encode | $ceiling_encode | $(ratio "$ours_encode" "$ceiling_encode") |"
echo "| decode | $ours_decode | $ceiling_decode | $(ratio "$ours_decode" "$ceiling_decode") |"
if $check; then
    # above BAR OURS CEILING: true when the ratio is above the bar.
    above() { awk -v bar="$1" -v a="$2" -v b="$3" 'BEGIN { exit !(a / b > bar) }'; }
    status=0
    for direction in encode decode; do
        bar_name=${direction}_bar ours_name=ours_$direction ceiling_name=ceiling_$direction
        if above "${!bar_name}" "${!ours_name}" "${!ceiling_name}"; then
            echo "check: $direction is above its bar of ${!bar_name}" >&2
            status=1
        else
            echo "check: $direction within its bar of ${!bar_name}"
        fi
    done
    exit "$status"
fi

echo
head -c 1500 /dev/urandom >"$data/small"
"$encode64" -i "$data/small" -o "$data/small.e64"
base64 "$data/small" >"$data/small.b64"
timing=$(time_command "$startup_runs" "$encode64" -i "$data/small")
read -r ours_start _ <<<"$timing"
timing=$(time_command "$startup_runs" base64 "$data/small")
read -r base_start _ <<<"$timing"
timing=$(time_command "$startup_runs" "$decode64" -i "$data/small.e64")
read -r ours_dstart _ <<<"$timing"
timing=$(time_command "$startup_runs" base64 -d "$data/small.b64")
read -r base_dstart _ <<<"$timing"
timing=$(time_command "$startup_runs" "$empty_linked")
read -r floor_start _ <<<"$timing"
echo "| start-up, 1.5 KB, $startup_runs runs | ours ms | base64 ms | ours / base64 |"
echo "|---|---:|---:|---:|"
awk -v o="$ours_start" -v b="$base_start" 'BEGIN { printf "| encode | %.3f | %.3f | %.3f |\n", o * 1000, b * 1000, o / b }'
awk -v o="$ours_dstart" -v b="$base_dstart" 'BEGIN { printf "| decode | %.3f | %.3f | %.3f |\n", o * 1000, b * 1000, o / b }'
awk -v o="$floor_start" -v b="$base_start" 'BEGIN { printf "| empty program, same libraries | %.3f | %.3f | %.3f |\n", o * 1000, b * 1000, o / b }'

# The same start-up in instructions: repeatable where the times above are not.
echo
echo "| start-up, 1.5 KB, instructions | ours | base64 | ours / base64 |"
echo "|---|---:|---:|---:|"
startup_row() { # startup_row WHAT OURS_COMMAND... -- THEIR_COMMAND...
    local what=$1 ours=() theirs=()
    shift
    while [[ $1 != -- ]]; do
        ours+=("$1")
        shift
    done
    shift
    theirs=("$@")
    local ours_count theirs_count
    ours_count=$(instructions "${ours[@]}")
    theirs_count=$(instructions "${theirs[@]}")
    echo "| $what | $ours_count | $theirs_count | $(ratio "$ours_count" "$theirs_count") |"
}
startup_row encode "$encode64" -i "$data/small" -- base64 "$data/small"
startup_row decode "$decode64" -i "$data/small.e64" -- base64 -d "$data/small.b64"
startup_row "empty program, same libraries" "$empty_linked" -- base64 "$data/small"

echo
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "| peak resident memory, $((callgrind_kib)) KiB input | KiB |"
echo "|---|---:|"
echo "| encode64 | $(peak "$encode64" -i "$data/bytes") |"
echo "| decode64 | $(peak "$decode64" -i "$data/text.e64") |"
echo "| base64 | $(peak base64 "$data/bytes") |"
echo "| base64 -d | $(peak base64 -d "$data/text.b64" 2>/dev/null || true) |"
