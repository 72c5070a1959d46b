#!/usr/bin/env bash
# Runs one fuzz target for a while: run.sh BUILD_DIR TARGET SECONDS.
# New inputs gather in BUILD_DIR/fuzz/corpus/TARGET; the seeds stay as they are.
set -euo pipefail
build=$1 target=$2 seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
corpus=$build/fuzz/corpus/$target
mkdir -p "$corpus"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 "$corpus" "$here/seeds/$target"
