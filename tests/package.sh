#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR, checks its contents and Depends,
# unpacks it into a temporary root and round-trips data with the unpacked
# programs.  Usage: package.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failures=0
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/encode64 ./usr/bin/decode64 ./usr/share/man/man1/encode64.1.gz \
    ./usr/share/man/man1/decode64.1.gz ./usr/share/doc/encode64/copyright; do
    check "package holds $file" grep -qxF "$file" <<<"$contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
check "Depends names libnss3: $depends" grep -q 'libnss3 (' <<<"$depends"
check "Depends names libnspr4: $depends" grep -q 'libnspr4 (' <<<"$depends"
for field in Maintainer Description Version; do
    check "control has $field" test -n "$(dpkg-deb -f "$deb" "$field")"
done

dpkg-deb -x "$deb" "$work/root"
head -c 300000 /dev/urandom >"$work/data"
"$work/root/usr/bin/encode64" -w c -i "$work/data" | "$work/root/usr/bin/decode64" -o "$work/back"
check "unpacked programs round-trip data" cmp -s "$work/data" "$work/back"

echo "$passed passed, $failures failed"
((failures == 0))
