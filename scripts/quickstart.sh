#!/usr/bin/env bash
# From a fresh clone: install what is missing, build, and encode the sample
# certificate with armour lines to the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
build/encoder/encode64 -w c -i samples/example.der
