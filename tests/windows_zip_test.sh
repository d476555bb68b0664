#!/usr/bin/env bash
# The Windows download: the .zip holds korven.exe, the example log and
# tariff, the licence and the manual as text and HTML; unpacked, korven.exe
# runs under wine on the example as a user would run it, with no DLL beside
# it, and writes the listing of the example.
set -u
top=$1 exe=$2 wine=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$top/cmake/windows_zip.sh" "$exe" 9.9.9 "$work/k.zip" > /dev/null || exit 1
python3 -m zipfile -e "$work/k.zip" "$work" || exit 1
dir=$work/korven-9.9.9-windows-x86_64
for f in korven.exe TELIX.USE KORVEN.PAY LICENSE.txt korven.txt korven.html; do
    [ -s "$dir/$f" ] || { echo "no $f in the .zip"; exit 1; }
done
cmp -s "$dir/TELIX.USE" "$top/examples/TELIX.USE" || { echo "the example log differs"; exit 1; }
grep -q '<html' "$dir/korven.html" && grep -q 'KORVEN.PAY' "$dir/korven.html" ||
    { echo "korven.html is no manual"; exit 1; }
grep -q 'SYNOPSIS' "$dir/korven.txt" || { echo "korven.txt is no manual"; exit 1; }
# No DLL but those of Windows itself.
if command -v x86_64-w64-mingw32-objdump > /dev/null; then
    dlls=$(x86_64-w64-mingw32-objdump -p "$dir/korven.exe" | sed -n 's/^\s*DLL Name: //p' |
           grep -viE '^(kernel32|msvcrt|user32|advapi32|shell32|ws2_32)\.dll$')
    [ -z "$dlls" ] || { echo "korven.exe needs $dlls"; exit 1; }
fi
(cd "$dir" && LC_ALL=C.UTF-8 WINEDEBUG=-all "$wine" korven.exe '/$KORVEN.PAY' > out.txt 2>&1) ||
    { cat "$dir/out.txt"; exit 1; }
grep -q 'Night Owl BBS' "$dir/KORVEN.TLC" || { echo "no listing written"; exit 1; }
# Its shell expands no pattern: korven.exe does, for an unquoted word, in
# the order of the names without regard to case; a quoted one is a name.
mkdir "$dir/logs" && cp "$dir/TELIX.USE" "$dir/logs/b.use" && cp "$dir/TELIX.USE" "$dir/logs/A.USE"
printf 'korven.exe logs\\*.use /Jglob.json\r\nkorven.exe "logs\\*.use" /Jquoted.json\r\n' > "$dir/glob.bat"
(cd "$dir" && WINEDEBUG=-all "$wine" cmd /c glob.bat > glob.txt 2>&1)
grep -q '"logs": \[{"name": "logs\\\\A.USE".*' "$dir/glob.json" && grep -q '"name": "logs\\\\b.use"' "$dir/glob.json" ||
    { echo "an unquoted pattern is not expanded in order"; cat "$dir/glob.txt"; exit 1; }
grep -q 'Cannot open logs\\\*.use' "$dir/glob.txt" && [ ! -e "$dir/quoted.json" ] ||
    { echo "a quoted pattern is expanded"; cat "$dir/glob.txt"; exit 1; }
exit 0
