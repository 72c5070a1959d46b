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

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON \
    -DSANITIZE=ON -DFUZZ=ON -DFUZZ_SECONDS=20
cmake --build build-san -j"$jobs"
ctest --test-dir build-san --output-on-failure -j"$jobs"
