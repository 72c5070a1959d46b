#!/usr/bin/env bash
# Files over 2 GiB, read and written by both programs: encode64 reads a sparse
# file of 2200 MiB and writes its text (about 2.9 GB); decode64 reads that
# text back into a file of 2200 MiB.  The text's size must be exact and the
# bytes must come back.  Needs about 5 GB in $TMPDIR (or /var/tmp).
# Usage: large-files.sh [BUILD_DIR]   (default: build)
# Where the programs cannot run natively, CMAKE_CROSSCOMPILING_EMULATOR names
# the command that runs them, as a CMake list ("qemu-arm;-L;/").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
IFS=';' read -ra emulator <<<"${CMAKE_CROSSCOMPILING_EMULATOR:-}"
dir=$(mktemp -d "${TMPDIR:-/var/tmp}/large.XXXXXX") || {
    echo "large-files.sh: cannot make a folder in ${TMPDIR:-/var/tmp}" >&2
    exit 1
}
trap 'rm -rf "$dir"' EXIT

truncate -s 2200M "$dir/zeros"
size=$(stat -c %s "$dir/zeros")
"${emulator[@]}" "$build/encoder/encode64" -i "$dir/zeros" -o "$dir/text"
# Four characters for every three bytes begun; CR LF after every line of 64.
chars=$(((size + 2) / 3 * 4))
want=$((chars + (chars + 63) / 64 * 2))
got=$(stat -c %s "$dir/text")
echo "encode64: $size bytes in, $got bytes of text out (expected $want)"
[[ $got == "$want" ]]

"${emulator[@]}" "$build/decoder/decode64" -i "$dir/text" -o "$dir/back"
echo "decode64: $got bytes of text in, $(stat -c %s "$dir/back") bytes out (expected $size)"
cmp "$dir/zeros" "$dir/back"
echo "large files: the same bytes came back"
