#!/usr/bin/env bash
# The whole test suite, in two builds:
#  - build-test: g++ with -Werror; unit and end-to-end tests, memcheck,
#    constant memory, cppcheck and clang-tidy;
#  - build-san: clang with AddressSanitizer, LeakSanitizer and UBSan; the
#    same unit and end-to-end tests, and each fuzz target for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/deps.sh build test

# run_tests BUILD_DIR: the tests, then each skipped one with its reason, from
# what it printed (ctest shows the output of failures only).
run_tests() {
    local build=$1 status=0 name
    ctest --test-dir "$build" --output-on-failure -j"$jobs" | tee "$build/ctest.out" ||
        status=$?
    mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/ctest.out")
    for name in "${skipped[@]}"; do
        echo "skipped: $name"
        awk -v name="$name" '
            / Testing: / { mine = ($3 == name) }
            mine && /^<end of output>/ { shown = 0 }
            mine && shown && !/^(\[|Running main|Note: Google|$)/ { print "    " $0 }
            mine && /^Output:/ { getline; shown = 1 }' "$build/Testing/Temporary/LastTest.log"
    done
    return "$status"
}

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON
cmake --build build-test -j"$jobs"
run_tests build-test

CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON \
    -DSANITIZE=ON -DFUZZ=ON -DFUZZ_SECONDS=20
cmake --build build-san -j"$jobs"
run_tests build-san
