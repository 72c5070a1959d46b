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
# apt_get ARGUMENTS...: apt-get as root, waiting up to APT_LOCK_WAIT seconds
# (default 300) for the locks of dpkg and of the package lists, which
# apt-daily and unattended-upgrades hold for minutes after a machine boots.
# apt's own DPkg::Lock::Timeout covers dpkg's locks but not the lists' lock
# of apt-get update, and waits without a word: a failed attempt to lock
# changes nothing, so it is simply made again.
lock_wait=${APT_LOCK_WAIT:-300}
apt_get() {
    local deadline=$((SECONDS + lock_wait)) said=false status errors
    while :; do
        status=0
        { errors=$("${as_root[@]}" apt-get "$@" 2>&1 >&3 3>&-) || status=$?; } 3>&1
        if ((status == 0)) || [[ $errors != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
            [[ -z $errors ]] || printf '%s\n' "$errors" >&2
            return "$status"
        fi
        if ! $said; then
            echo "deps.sh: waiting up to $lock_wait s for apt's lock:" \
                "$(grep -m 1 'Could not get lock' <<<"$errors" | sed 's/^E: //')" >&2
            said=true
        fi
        sleep 2
    done
}
skip_optional() {
    echo "deps.sh: not installed, its check will be skipped: ${missing_optional[*]}" >&2
}
if ! apt_get update -qq; then
    ((${#missing[@]})) || { skip_optional && exit 0; }
    echo "deps.sh: apt-get update failed; trying with the lists there are" >&2
fi
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
# An optional package that cannot be installed (not in this release, no
# network) only skips its check.
for package in "${missing_optional[@]}"; do
    apt_get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 ||
        echo "deps.sh: $package cannot be installed here: its check will be skipped" >&2
done
