#!/usr/bin/env bash
# cppcheck and clang-tidy over the programs' own code: analyse.sh BUILD_DIR
# (the build folder supplies compile_commands.json).  Fails on any finding.
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
sources=(common/*.cpp encoder/*.cpp decoder/*.cpp)

# cppcheck from 2.11 on limits its branch analysis unless told otherwise, and
# reports the limit as a finding; have it follow every branch instead.
# The help is read whole: a grep -q that stops at the first match can end
# cppcheck on SIGPIPE, which pipefail takes for no match.
depth=()
if [[ $(cppcheck --help) == *--check-level* ]]; then
    depth=(--check-level=exhaustive)
fi
cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
    "${depth[@]}" --std=c++17 --quiet -I common -I encoder -I decoder "${sources[@]}"
echo "cppcheck: clean"
clang-tidy --quiet -p "$build" "${sources[@]}" 2>/dev/null
echo "clang-tidy: clean"
