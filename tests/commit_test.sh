#!/usr/bin/env bash
# The outputs take their names all together or not at all: when one cannot
# be replaced (a file mounted over it), the others keep what the user had,
# and the run ends with status 255. And a new name reached through a bind
# mount is the same name: a second output to it is refused. Needs the right
# to mount (root); else skipped.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
cleanup() { umount "$work/KORVEN.STT" "$work/bound" "$work/small" 2> /dev/null; rm -rf "$work"; }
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
umount KORVEN.STT

mkdir bound
mount --bind . bound
"$korven" /Tnew.x /Sbound/new.x > out 2> err
status=$?
umount bound
[ $status -eq 0 ] || { echo "bind mount: status $status"; fail=1; }
grep -q 'Refusing to overwrite bound/new.x' err || { echo "bind mount: not refused:"; cat err; fail=1; }
[ -s new.x ] && [ -f KORVEN.STT ] && [ "$(cat KORVEN.STT)" != old ] ||
    { echo "bind mount: the listing or the statistics are missing"; fail=1; }

# A full disk while a long session is held in its scratch file: said once,
# not once a line; the run fails and replaces nothing.
mkdir small
if mount -t tmpfs -o size=2m tmpfs small 2> /dev/null; then
    { echo 'Connected with : Big'; yes "$(printf 'x%.0s' {1..71})" | head -n 120000
      echo 'Telix Usage Log Closed.'; } > big.use
    echo old > small/KORVEN.USE
    "$korven" /Ubig.use /Psmall/KORVEN.USE /Dsmall/KORVEN.TRS /Tsmall/t /Ssmall/s > out 2> err
    status=$?
    umount small
    [ $status -eq 255 ] || { echo "full disk: status $status"; fail=1; }
    n=$(grep -c 'Cannot write a temporary file' err)
    [ "$n" -le 1 ] || { echo "full disk: the scratch file's fault said $n times"; fail=1; }
    [ "$(wc -c < err)" -lt 2000 ] || { echo "full disk: $(wc -c < err) bytes of messages"; fail=1; }
fi
exit $fail
