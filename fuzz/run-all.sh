#!/usr/bin/env bash
# Runs every fuzz target for as long as one likes: run-all.sh [SECONDS] (default 600 each).
# Builds the sanitizer and fuzzing tree in build-fuzz first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSANITIZE=ON -DFUZZ=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz -j"$(nproc)"
logs=$(mktemp -d) || {
    echo "run-all.sh: cannot make a temporary folder (TMPDIR=${TMPDIR-unset})" >&2
    exit 1
}
trap 'rm -rf "$logs"' EXIT
failed=()
for target in decode roundtrip filter; do
    if ! fuzz/run.sh build-fuzz "$target" "$seconds" >"$logs/$target" 2>&1; then
        failed+=("$target")
    fi
    grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)|ERROR|Crash' "$logs/$target" || true
done
if ((${#failed[@]})); then
    echo "run-all.sh: failed: ${failed[*]}" >&2
    exit 1
fi
