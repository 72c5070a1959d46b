#!/usr/bin/env bash
# Installs, through apt-get, whichever packages of the named sets are missing:
#   deps.sh build        what building and running the programs need
#   deps.sh build test   that, and everything the test suite uses
# Does nothing when all are there.  Every required name is valid on Debian 12,
# 13 and testing; an optional one is installed where apt knows it.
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
    # the benchmark harness's peak-memory figures
    time
)
# Tools whose check shows as skipped, with the reason, where they are missing:
# the benchmark smoke test's hyperfine, which Debian testing has lacked at times.
test_optional=(hyperfine)

required=() optional=()
for set in "${@:-build}"; do
    case $set in
    build) required+=("${build[@]}") ;;
    test) required+=("${test[@]}") optional+=("${test_optional[@]}") ;;
    *)
        echo "usage: deps.sh [build] [test]" >&2
        exit 2
        ;;
    esac
done

not_installed() { # not_installed PACKAGE...: prints those not installed
    local package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || echo "$package"
    done
}
mapfile -t missing < <(not_installed "${required[@]}")
mapfile -t missing_optional < <(not_installed "${optional[@]}")
((${#missing[@]} + ${#missing_optional[@]})) || exit 0

# sudo only where it asks for no password: a prompt in the middle of a test
# run helps no one.  sudo drops DEBIAN_FRONTEND; env hands it on to apt.
if ((EUID == 0)); then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=(sudo -n env DEBIAN_FRONTEND=noninteractive)
elif ((${#missing[@]} == 0)); then
    echo "deps.sh: not installed, its check will be skipped: ${missing_optional[*]}" >&2
    exit 0
else
    echo "deps.sh: missing packages: ${missing[*]}" >&2
    echo "deps.sh: install them as root, then run this again:" >&2
    echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
skip_optional() {
    echo "deps.sh: not installed, its check will be skipped: ${missing_optional[*]}" >&2
}
if ! "${as_root[@]}" apt-get update -qq; then
    ((${#missing[@]})) || { skip_optional && exit 0; }
    echo "deps.sh: apt-get update failed; trying with the lists there are" >&2
fi
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# An optional package that cannot be installed (not in this release, no
# network) only skips its check.
for package in "${missing_optional[@]}"; do
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 ||
        echo "deps.sh: $package cannot be installed here: its check will be skipped" >&2
done
