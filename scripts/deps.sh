#!/usr/bin/env bash
# Installs, through apt-get, whichever packages of the named sets are missing:
#   deps.sh build        what building and running the programs need
#   deps.sh build test   that, and everything the test suite uses
# Does nothing when all are there.  Every name is valid on Debian 12 and 13.
set -euo pipefail

build=(g++ cmake make pkgconf libnss3-dev libnspr4-dev)
test=(
    # unit and end-to-end tests
    libgtest-dev openssl ca-certificates
    # sanitizers, fuzzing, memcheck, analysers (libclang-rt-dev follows the default clang)
    clang libclang-rt-dev valgrind cppcheck clang-tidy
    # manual pages
    man-db groff-base mandoc bsdextrautils
    # the Debian package: its build, lintian and the contents test
    build-essential debhelper dpkg-dev file lintian
    # the benchmark harness, run once as a smoke test
    hyperfine time
)

wanted=()
for set in "${@:-build}"; do
    case $set in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    *)
        echo "usage: deps.sh [build] [test]" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if ((EUID == 0)); then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
    # sudo drops DEBIAN_FRONTEND from the environment; env hands it on to apt.
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "deps.sh: missing packages: ${missing[*]}" >&2
    echo "deps.sh: install them as root, then run this again:" >&2
    echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" "${install[@]}"
