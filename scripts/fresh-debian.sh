#!/usr/bin/env bash
# Tries the README as a newcomer would, on a fresh Debian root:
#   fresh-debian.sh SUITE [--arch ARCH] [--package] [--keep]
#   (SUITE: bookworm, trixie, forky; ARCH: the root's architecture, by
#   default this machine's; i386 runs natively on an amd64 kernel)
# Makes a minimal root with debootstrap from the mirror this machine's apt
# uses, clones this repository's HEAD into it with ../shared beside the clone,
# then, as root inside it, runs the quick start's two commands,
# scripts/quickstart.sh and scripts/test.sh, and prints each one's exit
# status, time and the number of packages it installed.  Before that it runs
# scripts/deps.sh as a user without sudo, which must fail with a message.
# On a 32-bit root it then checks files over 2 GiB (scripts/large-files.sh).
# With --package it follows the README's Debian package steps instead: a
# build without tests (which must need no test tool), a build with them,
# lintian, hardening-check, autopkgtest against the installed package, blhc
# on the verbose build log, piuparts, and an arm64 cross-build whose
# programs round-trip 1 MB under qemu-aarch64.
# Needs root, debootstrap and the network; takes minutes.  Everything it
# mounted is unmounted on every path; the root is removed unless --keep.
set -euo pipefail
suite=${1:?usage: fresh-debian.sh SUITE [--arch ARCH] [--package] [--keep]}
shift
package=false keep=false arch=$(dpkg --print-architecture)
while (($#)); do
    case $1 in
    --package) package=true ;;
    --keep) keep=true ;;
    --arch)
        arch=${2:?--arch needs an architecture}
        shift
        ;;
    *) echo "fresh-debian.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
repo=$(cd "$(dirname "$0")/.." && pwd)
((EUID == 0)) || { echo "fresh-debian.sh: run as root (debootstrap and chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian.sh: apt-get install debootstrap" >&2; exit 1; }

# The mirror of the main suite apt already uses (not a -security or -updates one).
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
    awk '$2 !~ /-/ && $1 ~ /debian\/?$/ { print $1; exit }')
[[ -n $mirror ]] || { echo "fresh-debian.sh: no Debian mirror in apt's sources" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-$suite-$arch.XXXXXX")
root=$work/root
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount -l "${mounted[i]}" || true
    done
    if ! $keep && [[ $'\n'$(findmnt -rn -o TARGET) != *$'\n'$root* ]]; then
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# An older debootstrap has no script for a newer suite (Debian 12's lacks
# forky); sid's serves every suite after the newest it knows.
script=()
[[ -e /usr/share/debootstrap/scripts/$suite ]] || script=(/usr/share/debootstrap/scripts/sid)
echo "== debootstrap $suite $arch (minbase) from the mirror apt uses"
debootstrap --variant=minbase --arch="$arch" "$suite" "$root" "$mirror" "${script[@]}" \
    >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A mirror's copy of testing can be older than its Release file's
# Valid-Until; the fresh root, and only it, takes it all the same.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99fresh-root"
for target in proc sys dev dev/pts; do
    case $target in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    *) mount --bind "/$target" "$root/$target" ;;
    esac
    mounted+=("$root/$target")
done

git clone --quiet "$repo" "$root/work/main"
[[ -d $repo/../shared ]] && cp -r "$repo/../shared" "$root/work/shared"

in_root() { # in_root USERSPEC COMMAND: runs COMMAND in the clone with a clean environment
    chroot --userspec="$1" "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /work/main && $2"
}
installed() { chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii'; }

echo "== $(. "$root/etc/os-release" && echo "$PRETTY_NAME"), $(installed) packages"
chmod -R a+rX "$root/work"
set +e
in_root nobody:nogroup scripts/deps.sh >"$work/user.log" 2>&1
user_status=$?
set -e
echo "as a user without sudo: scripts/deps.sh status $user_status"
sed 's/^/    /' "$work/user.log"
[[ $user_status != 0 ]] || { echo "FAIL: a user without sudo was not stopped"; exit 1; }

deb="../encode64_*_$arch.deb"
if $package; then
    # Each step starts from the clone; the checkers are installed last, so the
    # package counts show what each build needed.
    # piuparts makes its own root with debootstrap, which testing's piuparts only recommends.
    tools='lintian devscripts autopkgtest blhc piuparts debootstrap'
    steps=(
        "apt-get update -qq && apt-get build-dep -y -qq -Pnocheck ./ && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck"
        # The log keeps every compiler and linker line (debhelper makes CMake verbose) for blhc.
        "apt-get build-dep -y -qq ./ && dpkg-buildpackage -us -uc -b >../build.log 2>&1; status=\$?; tail -40 ../build.log; exit \$status"
        "apt-get install -y -qq --no-install-recommends $tools && scripts/lintian.sh ../encode64_*.changes && echo 'lintian: nothing but the accepted tags'"
        # The five features of Debian's hardening flags, yes on both programs.
        # (Trixie's checker also reports control-flow and branch protection.)
        "dpkg -x $deb /tmp/unpacked && hardening-check /tmp/unpacked/usr/bin/*64 | tee /dev/stderr | grep -cE '^ (Position|Stack protected|Fortify|Read-only|Immediate).*: yes' | grep -qx 10"
        "autopkgtest $deb ./ -- null"
        "blhc --all ../build.log && echo 'blhc: nothing found'"
        "piuparts --no-check-valid-until --mirror '$mirror main' -d $suite --arch $arch $deb"
        # Cross-built for arm64, then run under qemu-user with the cross libc.
        "dpkg --add-architecture arm64 && apt-get update -qq && apt-get install -y -qq --no-install-recommends crossbuild-essential-arm64 && apt-get build-dep -y -qq -a arm64 -Pcross,nocheck ./ && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a arm64 -Pcross,nocheck -us -uc -b"
        "apt-get install -y -qq --no-install-recommends qemu-user && dpkg -x ../encode64_*_arm64.deb /tmp/arm64 && file /tmp/arm64/usr/bin/encode64 && head -c 1000000 /dev/urandom >/tmp/data && qemu-aarch64 -L /usr/aarch64-linux-gnu /tmp/arm64/usr/bin/encode64 -w c -i /tmp/data | qemu-aarch64 -L /usr/aarch64-linux-gnu /tmp/arm64/usr/bin/decode64 | cmp - /tmp/data && echo 'arm64 round trip of 1 MB under qemu: same bytes'"
    )
else
    steps=(scripts/quickstart.sh scripts/test.sh)
    # On 32-bit roots: files over 2 GiB, read and written by both programs.
    if [[ $(chroot "$root" getconf LONG_BIT) == 32 ]]; then
        steps+=(scripts/large-files.sh)
    fi
fi
overall=0
for command in "${steps[@]}"; do
    before=$(installed)
    start=$(date +%s)
    set +e
    in_root 0:0 "$command" >"$work/run.log" 2>&1
    status=$?
    set -e
    seconds=$(($(date +%s) - start))
    echo "$command: status $status, $seconds s, $(($(installed) - before)) packages installed"
    if ((status != 0)); then
        tail -40 "$work/run.log"
        overall=1
    elif [[ $command == scripts/quickstart.sh ]]; then
        tail -3 "$work/run.log" | sed 's/^/    /'
    elif [[ $command == scripts/large-files.sh ]]; then
        sed 's/^/    /' "$work/run.log"
    elif [[ $command == scripts/test.sh ]]; then
        grep -E 'tests passed|tests failed' "$work/run.log" | sed 's/^/    /' || true
    else
        grep -E 'tests passed' "$work/run.log" | sed 's/^/    /' || true
        grep -E '^ [A-Z].*: |^installed-programs|lintian|blhc|PASS|arm64|ELF|W: |E: |I: |P: |bytes' "$work/run.log" |
            grep -v '^Setting up\|^Get:\|^Unpacking\|^Selecting\|^Preparing' | tail -15 | sed 's/^/    /' || true
    fi
done
exit "$overall"
