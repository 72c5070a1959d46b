#!/usr/bin/env bash
# The Debian package, built the Debian way (dpkg-buildpackage, source and
# binary, tests off: the suite has run them) twice, from two different
# folders: the two .debs must be byte-identical, lintian must find nothing at
# any level in the source or the binaries (scripts/lintian.sh), the programs
# must be hardened, and the unpacked programs must round-trip data.
# Usage: package.sh SOURCE_DIR
set -u
source "$(dirname "$0")/check.sh"
source_dir=$1
work=$(mktemp -d) || {
    echo "FAIL: cannot make a temporary folder (TMPDIR=${TMPDIR-unset})"
    exit 1
}
trap 'rm -rf "$work"' EXIT

# A writable copy of the tracked files, as the working tree has them: never
# build folders or install prefixes, wherever a contributor put them.
copy_tree() { # copy_tree DEST
    mkdir -p "$1"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$source_dir" ls-files -z |
            (cd "$source_dir" && tar -c --null --ignore-failed-read -T - 2>/dev/null) |
            tar -x -C "$1"
    else
        tar -c -C "$source_dir" --exclude='./build*' --exclude='./obj-*' \
            --exclude='./cmake-build-*' --exclude='./_build' --exclude='./debian/.debhelper' . |
            tar -x -C "$1"
    fi
    chmod -R u+w "$1"
}
# Both builds stamp their files with one SOURCE_DATE_EPOCH: the changelog's
# date, as dpkg-buildpackage would take it, or this run's start where the clock
# is behind that date.  dpkg only clamps later mtimes down to it, so a date
# still to come would leave each build's own times in its .debs.
changelog_date=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)
now=$(date +%s)
export SOURCE_DATE_EPOCH=$((changelog_date < now ? changelog_date : now))
# Built as Debian builds it, whatever compiler and flags the caller's
# environment names for its own builds.  lintian leaves files in TMPDIR
# behind: they go into this check's own folder.
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
mkdir "$work/tmp"
export TMPDIR=$work/tmp
for folder in first/encode64 second/elsewhere/src; do
    copy_tree "$work/$folder"
    (cd "$work/$folder" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc) \
        >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }
done
debs=$(cd "$work/first" && ls ./*.deb)
# dpkg maps the build folder out of the debug information only where its
# path is one word: a TMPDIR with a blank leaves each build's own path in.
if (cd "$work/first/encode64" && dpkg-buildflags --get CXXFLAGS) | grep -q -- -ffile-prefix-map; then
    for deb in $debs; do
        expect "$deb is the same from two folders" cmp "$work/first/$deb" "$work/second/elsewhere/$deb"
    done
else
    skip "the same .deb from two folders (dpkg maps no path with a blank: $work)"
fi
deb=$(ls "$work"/first/encode64_*_"$(dpkg --print-architecture)".deb)

expect "lintian finds nothing but the accepted tags" "$source_dir/scripts/lintian.sh" \
    "$work"/first/encode64_*.changes

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/encode64 ./usr/bin/decode64 ./usr/share/man/man1/encode64.1.gz \
    ./usr/share/man/man1/decode64.1.gz ./usr/share/doc/encode64/copyright \
    ./usr/share/doc/encode64/changelog.gz ./usr/share/doc/encode64/NEWS.md.gz; do
    expect "package holds $file" grep -qxF "$file" <<<"$contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
expect "Depends names libnss3: $depends" grep -q 'libnss3 (' <<<"$depends"
expect "Depends names libnspr4: $depends" grep -q 'libnspr4 (' <<<"$depends"
version=$(dpkg-deb -f "$deb" Version)
expect "NEWS.md has a heading for $version" grep -q "^## $version " "$source_dir/NEWS.md"

dpkg-deb -x "$deb" "$work/root"
expect "packaged programs are hardened" "$source_dir/tests/hardening.sh" \
    "$work/root/usr/bin/encode64" "$work/root/usr/bin/decode64"
head -c 300000 /dev/urandom >"$work/data"
"$work/root/usr/bin/encode64" -w c -i "$work/data" | "$work/root/usr/bin/decode64" -o "$work/back"
expect "unpacked programs round-trip data" cmp -s "$work/data" "$work/back"

finish
