#!/usr/bin/env bash
# Makes the Windows download: one .zip of a folder holding korven.exe, the
# example log and tariff, the licence, and the manual as plain text and as
# HTML, all a user needs to run it from cmd.exe or PowerShell.
#
#   cmake/windows_zip.sh KORVEN.EXE VERSION OUT.zip
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 version=$2 out=$3
# The HTML device is in Debian's groff, not in groff-base.
if ! groff -man -Thtml < /dev/null > /dev/null 2>&1; then
    echo "groff has no HTML device here: install Debian's groff" >&2
    exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=korven-$version-windows-x86_64
dir=$stage/$name
mkdir "$dir"
cp "$exe" "$dir/korven.exe"
cp "$top/examples/TELIX.USE" "$top/examples/KORVEN.PAY" "$dir/"
# Text files in the line ends of Windows, which every editor there reads.
sed 's/$/\r/' "$top/LICENSE" > "$dir/LICENSE.txt"
groff -man -Tutf8 -P-cbou "$top/korven.1" | sed 's/$/\r/' > "$dir/korven.txt"
# The date groff writes would make every build differ.
groff -man -Thtml "$top/korven.1" | sed '/^<!-- CreationDate: .* -->$/d' > "$dir/korven.html"
# Compressed, and with one fixed time on every entry, so that the same
# sources give the same .zip.
python3 - "$stage" "$name" "$out" <<'PY'
import os, sys, zipfile
stage, name, out = sys.argv[1:]
with zipfile.ZipFile(out + '.part', 'w', zipfile.ZIP_DEFLATED) as z:
    for f in sorted(os.listdir(os.path.join(stage, name))):
        info = zipfile.ZipInfo(name + '/' + f, date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(os.path.join(stage, name, f), 'rb') as src:
            z.writestr(info, src.read())
os.replace(out + '.part', out)
PY
echo "$out"
