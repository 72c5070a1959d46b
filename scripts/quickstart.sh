#!/usr/bin/env bash
# From a fresh clone: install what building needs, build the programs, and
# encode the sample certificate with armour lines to the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)"
build/encoder/encode64 -w c -i samples/example.der
