#!/usr/bin/env bash
# Installs, through apt-get, whichever of the packages the build and the tests
# need are missing.  Does nothing when all are there.
set -euo pipefail

packages=(
    # build
    g++ cmake make pkg-config libnss3-dev libnspr4-dev
    # tests
    libgtest-dev openssl ca-certificates
    # sanitizers, fuzzing, memcheck, analysers
    clang libclang-rt-14-dev valgrind cppcheck clang-tidy
    # manual pages and the Debian package
    gzip man-db groff-base bsdextrautils dpkg-dev
    # the benchmark harness, run once as a smoke test
    hyperfine time
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
