#!/usr/bin/env bash
# The outputs take their names all together or not at all: when one cannot
# be replaced (a file mounted over it), the others keep what the user had,
# and the run ends with status 255. Needs the right to mount (root); else
# skipped.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
cleanup() { umount "$work/KORVEN.STT" 2> /dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
for f in KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS; do echo old > "$f"; done
echo held > held
mount --bind held KORVEN.STT 2> /dev/null || { echo "cannot mount here: skipped"; exit 77; }
"$korven" /PKORVEN.USE /DKORVEN.TRS > out 2> err
status=$?
fail=0
[ $status -eq 255 ] || { echo "status $status"; fail=1; }
grep -q 'Cannot write' err || { echo "no message:"; cat err; fail=1; }
for f in KORVEN.TLC KORVEN.USE KORVEN.TRS; do
    [ "$(cat "$f")" = old ] || { echo "$f was replaced"; fail=1; }
done
[ "$(cat KORVEN.STT)" = held ] || { echo "the mounted file changed"; fail=1; }
grep -q Done out && { echo "Done was said"; fail=1; }
if ls -A | grep -q korven; then echo "left $(ls -A | grep korven)"; fail=1; fi
exit $fail
