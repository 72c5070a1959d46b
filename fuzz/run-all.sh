#!/usr/bin/env bash
# Runs every fuzz target for as long as one likes: run-all.sh [SECONDS] (default 600 each).
# Builds the sanitizer and fuzzing tree in build-fuzz first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSANITIZE=ON -DFUZZ=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz -j"$(nproc)"
for target in decode roundtrip filter; do
    fuzz/run.sh build-fuzz "$target" "$seconds" 2>&1 | grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)|ERROR|Crash' || true
done
