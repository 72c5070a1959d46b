#!/usr/bin/env bash
# Tries the README as a newcomer would, on a fresh Debian root:
#   fresh-debian.sh SUITE [--arch ARCH | --cross ARCH] [--package] [--user]
#                   [--keep] [--local-debs DIR]
#   (SUITE: bookworm, trixie, forky)
# Makes a minimal root with mmdebstrap from the mirror this machine's apt
# uses, clones this repository's HEAD into it, then, as root inside it, runs the quick start's two commands,
# scripts/quickstart.sh and scripts/test.sh, and prints each one's exit
# status, time and the number of packages it installed.  Before that it runs
# scripts/deps.sh as a user without sudo, which must fail with a message.
# On a 32-bit root it then checks files over 2 GiB (scripts/large-files.sh).
# --user then runs scripts/test.sh once more, as a user who is not root, with
# HOME=/nonexistent and umask 077, in a copy of the clone that user owns.
# After the suite, it holds dpkg's lock while scripts/deps.sh installs
# a missing package: past deps.sh's bound it must fail, within it succeed.
#
# --arch ARCH makes the root of that architecture and runs everything in it
# natively, where the kernel runs ARCH's programs (arch-test says; i386 on
# most amd64 kernels).  Where it does not, the run becomes --cross ARCH.
#
# --cross ARCH makes a root of this machine's architecture with ARCH added by
# multiarch, cross-builds the Debian package for ARCH with its tests, and runs
# the unit and end-to-end tests under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR,
# with the root's own ARCH libraries: -L /); then lintian, a 16 MiB round trip
# under the emulator and, for a 32-bit ARCH, scripts/large-files.sh.
#
# With --package it follows the README's Debian package steps instead: a
# build without tests (which must need no test tool), a build with them,
# lintian, hardening-check, autopkgtest against the installed package, blhc
# on the verbose build log, piuparts, and an arm64 cross-build whose
# programs round-trip 1 MB under qemu-aarch64.
# --local-debs DIR serves the .debs in DIR to the root as a local repository
# pinned above the mirror (priority 1001, so apt takes them even as a
# downgrade): for a mirror whose index names a version its pool lacks, DIR
# holds an earlier version of those packages, for every architecture.
# Needs root, mmdebstrap and the network; takes minutes.  Everything it
# mounted is unmounted on every path; the root is removed unless --keep.
set -euo pipefail
usage='usage: fresh-debian.sh SUITE [--arch ARCH | --cross ARCH] [--package] [--user] [--keep] [--local-debs DIR]'
suite=${1:?$usage}
shift
native=$(dpkg --print-architecture)
package=false keep=false user=false arch=$native cross= local_debs=
while (($#)); do
    case $1 in
    --package) package=true ;;
    --user) user=true ;;
    --keep) keep=true ;;
    --arch)
        arch=${2:?--arch needs an architecture}
        shift
        ;;
    --cross)
        cross=${2:?--cross needs an architecture}
        shift
        ;;
    --local-debs)
        local_debs=$(cd "${2:?--local-debs needs a folder}" && pwd)
        shift
        ;;
    *) echo "fresh-debian.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
repo=$(cd "$(dirname "$0")/.." && pwd)
((EUID == 0)) || { echo "fresh-debian.sh: run as root (mmdebstrap and chroot)" >&2; exit 1; }
for tool in mmdebstrap arch-test; do
    command -v $tool >/dev/null || { echo "fresh-debian.sh: apt-get install $tool" >&2; exit 1; }
done
if [[ $arch != "$native" ]]; then
    if arch-test "$arch" >/dev/null 2>&1; then
        echo "== $arch runs natively on this kernel (arch-test $arch: ok)"
    else
        echo "== $arch does not run on this kernel ($(arch-test "$arch" 2>&1 | tail -1)): cross-built, run under qemu-user"
        cross=$arch arch=$native
    fi
fi
if [[ -n $cross ]]; then
    $package && { echo "fresh-debian.sh: --package and --cross do not go together" >&2; exit 2; }
    echo "== $cross: cross-built on $arch, tests under qemu-user"
fi

# The mirror of the main suite apt already uses (not a -security or -updates one).
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
    awk '$2 !~ /-/ && $1 ~ /debian\/?$/ { print $1; exit }')
[[ -n $mirror ]] || { echo "fresh-debian.sh: no Debian mirror in apt's sources" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-$suite-${cross:-$arch}.XXXXXX")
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

# A mirror's copy of testing can be older than its Release file's
# Valid-Until; the fresh root, and only it, takes it all the same (mmdebstrap
# keeps the option in the root's apt configuration).
architectures=$arch${cross:+,$cross}
echo "== mmdebstrap $suite $architectures (minbase) from the mirror apt uses"
mmdebstrap --variant=minbase --architectures="$architectures" \
    --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$root" "$mirror" \
    >"$work/mmdebstrap.log" 2>&1 || { tail -20 "$work/mmdebstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [[ -n $local_debs ]]; then
    mkdir -p "$root/var/local-debs"
    cp "$local_debs"/*.deb "$root/var/local-debs/"
    (cd "$root/var/local-debs" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
    echo 'deb [trusted=yes] file:/var/local-debs ./' >"$root/etc/apt/sources.list.d/local-debs.list"
    # origin "" is a local repository's; apt-get -y downgrades only when told.
    printf 'Package: *\nPin: origin ""\nPin-Priority: 1001\n' >"$root/etc/apt/preferences.d/local-debs"
    echo 'APT::Get::allow-downgrades "true";' >"$root/etc/apt/apt.conf.d/local-debs"
    echo "== served from $local_debs, pinned above the mirror: $(cd "$local_debs" && ls ./*.deb | sed 's|^\./||' | tr '\n' ' ')"
fi
for target in proc sys dev dev/pts; do
    case $target in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    *) mount --bind "/$target" "$root/$target" ;;
    esac
    mounted+=("$root/$target")
done

git clone --quiet "$repo" "$root/work/main"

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
        # The bash completion, as bash-completion loads it on first use.
        "apt-get install -y -qq --no-install-recommends bash-completion $deb && bash -c '. /usr/share/bash-completion/bash_completion; _comp_load encode64 2>/dev/null || _completion_loader encode64; _comp_load decode64 2>/dev/null || _completion_loader decode64; complete -p encode64 decode64'"
        "blhc --all ../build.log && echo 'blhc: nothing found'"
        "piuparts --no-check-valid-until --mirror '$mirror main' -d $suite --arch $arch $deb"
        # Cross-built for arm64, then run under qemu-user with the cross libc.
        "dpkg --add-architecture arm64 && apt-get update -qq && apt-get install -y -qq --no-install-recommends crossbuild-essential-arm64 && apt-get build-dep -y -qq -a arm64 -Pcross,nocheck ./ && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a arm64 -Pcross,nocheck -us -uc -b"
        "apt-get install -y -qq --no-install-recommends qemu-user && dpkg -x ../encode64_*_arm64.deb /tmp/arm64 && file /tmp/arm64/usr/bin/encode64 && head -c 1000000 /dev/urandom >/tmp/data && qemu-aarch64 -L /usr/aarch64-linux-gnu /tmp/arm64/usr/bin/encode64 -w c -i /tmp/data | qemu-aarch64 -L /usr/aarch64-linux-gnu /tmp/arm64/usr/bin/decode64 | cmp - /tmp/data && echo 'arm64 round trip of 1 MB under qemu: same bytes'"
    )
elif [[ -n $cross ]]; then
    # qemu-user's names for Debian's architectures.
    case $cross in
    arm64) qemu=qemu-aarch64 ;;
    armel | armhf) qemu=qemu-arm ;;
    ppc64el) qemu=qemu-ppc64le ;;
    *) qemu=qemu-$cross ;;
    esac
    triplet=$(dpkg-architecture -a "$cross" -qDEB_HOST_GNU_TYPE 2>/dev/null)
    # The lines of a test run worth showing: its summary, and each skip and why.
    test_lines='tests passed|tests failed|\((Skipped|Failed|Not Run)\)|not run here|: cannot|an emulated|qemu-user does not'
    emulator="$qemu;-L;/"
    run="$qemu -L / /tmp/$cross/usr/bin"
    steps=(
        # The test dependencies come for $cross through multiarch, and with
        # libnss3 its own libc, which the emulator loads from / (-L /); the
        # tests, unlike the programs, also need its libstdc++.
        "apt-get update -qq && apt-get install -y -qq --no-install-recommends crossbuild-essential-$cross qemu-user libstdc++6:$cross && apt-get build-dep -y -qq -a $cross ./"
        "printf 'int main(void) { return 0; }\\n' | $triplet-gcc -x c - -o /tmp/trivial && $qemu -L / /tmp/trivial && echo 'a trivial $cross program runs under $qemu -L /'"
        "CMAKE_CROSSCOMPILING_EMULATOR='$emulator' dpkg-buildpackage -a $cross -us -uc -b >../build.log 2>&1; status=\$?; grep -E '$test_lines' ../build.log; grep -m 12 -E 'error:|Error [0-9]|Failure' ../build.log; exit \$status"
        "apt-get install -y -qq --no-install-recommends lintian && scripts/lintian.sh ../encode64_*_$cross.changes && echo 'lintian: nothing but the accepted tags'"
        "dpkg -x ../encode64_*_$cross.deb /tmp/$cross && file /tmp/$cross/usr/bin/encode64 && head -c 16M /dev/urandom >/tmp/data && $run/encode64 -w c -i /tmp/data | $run/decode64 | cmp - /tmp/data && echo '$cross round trip of 16 MiB under $qemu: same bytes'"
    )
    # 32-bit: files over 2 GiB, under the emulator, with the build's programs.
    if [[ $(dpkg-architecture -a "$cross" -qDEB_HOST_ARCH_BITS 2>/dev/null) == 32 ]]; then
        steps+=("CMAKE_CROSSCOMPILING_EMULATOR='$emulator' scripts/large-files.sh obj-$triplet")
    fi
else
    steps=(scripts/quickstart.sh scripts/test.sh)
    # On 32-bit roots: files over 2 GiB, read and written by both programs.
    if [[ $(chroot "$root" getconf LONG_BIT) == 32 ]]; then
        steps+=(scripts/large-files.sh)
    fi
    # The suite as a contributor runs it: not root, no home, a strict umask.
    if $user; then
        steps+=("useradd --no-create-home --home-dir /nonexistent contributor && cp -r /work/main /work/contributor && rm -rf /work/contributor/build /work/contributor/build-* && chown -R contributor: /work/contributor && chroot --userspec=contributor:contributor / env -i HOME=/nonexistent TERM=dumb PATH=/usr/bin:/bin bash -c 'umask 077 && cd /work/contributor && scripts/test.sh'")
    fi
fi
# hold_dpkg_lock SECONDS: holds the root's dpkg frontend lock from here, as
# apt-daily does on a machine that has just booted.
hold_dpkg_lock() {
    python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
time.sleep(float(sys.argv[2]))' "$root/var/lib/dpkg/lock-frontend" "$1" &
    sleep 2
}

# After the suite: deps.sh with dpkg's lock held while it installs a
# missing package, past its bound (it must fail with apt's message), then
# within it (it must wait, then install).
lock_check() {
    if ! command -v python3 >/dev/null; then
        echo "skipped: apt's lock: no python3 here to hold it"
        return 0
    fi
    in_root 0:0 "apt-get remove -y -qq time" >/dev/null 2>&1
    hold_dpkg_lock 30
    set +e
    in_root 0:0 "APT_LOCK_WAIT=5 scripts/deps.sh build test" >"$work/lock.log" 2>&1
    local past=$?
    in_root 0:0 "scripts/deps.sh build test" >>"$work/lock.log" 2>&1
    local within=$?
    set -e
    wait
    grep -E 'deps.sh: waiting|^E: ' "$work/lock.log" | sed 's/^/    /'
    echo "apt's lock held 30 s: deps.sh status $past with a bound of 5 s, $within with the default"
    [[ $past != 0 && $within == 0 ]] && in_root 0:0 "dpkg-query -W time" >/dev/null
}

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
        # Each step of a cross run needs the one before it.
        [[ -z $cross ]] || break
    elif [[ $command == scripts/quickstart.sh ]]; then
        tail -3 "$work/run.log" | sed 's/^/    /'
    elif [[ $command == *scripts/large-files.sh* ]]; then
        sed 's/^/    /' "$work/run.log"
    elif [[ $command == scripts/test.sh || $command == *contributor* ]]; then
        grep -E 'tests passed|tests failed' "$work/run.log" | sed 's/^/    /' || true
        if [[ $command == scripts/test.sh ]]; then
            lock_check || { echo "FAIL: deps.sh with apt's lock held"; overall=1; }
        fi
    elif [[ -n $cross ]]; then
        grep -E "$test_lines|lintian:|ELF|runs under|same bytes|bytes (in|of text)" "$work/run.log" |
            tail -20 | sed 's/^/    /' || true
    else
        grep -E 'tests passed' "$work/run.log" | sed 's/^/    /' || true
        grep -E '^ [A-Z].*: |^installed-programs|lintian|blhc|PASS|arm64|ELF|W: |E: |I: |P: |bytes|^complete ' "$work/run.log" |
            grep -v '^Setting up\|^Get:\|^Unpacking\|^Selecting\|^Preparing' | tail -15 | sed 's/^/    /' || true
    fi
done
exit "$overall"
