#!/usr/bin/env bash
# A symbolic link that another user planted at an output's name in a shared
# sticky folder (as /tmp is), or anywhere on the way to it (a link to a
# folder), is not followed, and a FIFO or file of another user's there is
# not written: the output falls back to its default name and what the link
# points at stays as it was. A link or FIFO of one's own there is used as
# before. Another user's lock on the shared folder holds up no run. Needs
# root, to plant as another user; else skipped.
set -u
korven=$1
examples=$2
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
mkdir shared && chmod 1777 shared
echo precious > victim
ln -s "$work/victim" shared/planted.tlc
chown -h nobody shared/planted.tlc 2> /dev/null || { echo "cannot chown: skipped"; exit 77; }
fail=0
"$korven" /Tshared/planted.tlc > out 2> err
status=$?
[ $status -eq 0 ] || { echo "status $status"; fail=1; }
[ "$(cat victim)" = precious ] || { echo "the planted link was followed"; fail=1; }
[ -L shared/planted.tlc ] || { echo "the link was replaced"; fail=1; }
printf '\nRefusing to overwrite shared/planted.tlc: it belongs to nobody, in a folder nobody can write\nTrying default KORVEN.TLC' | cmp -s - err ||
    { echo "messages:"; cat err; fail=1; }
[ -s KORVEN.TLC ] || { echo "no listing at the default name"; fail=1; }
# One's own link there is followed: its target is written.
echo old > mine.tlc
ln -s "$work/mine.tlc" shared/own.tlc
"$korven" /Tshared/own.tlc > /dev/null 2>&1
cmp -s mine.tlc KORVEN.TLC || { echo "one's own link was not followed"; fail=1; }

command -v setpriv > /dev/null || { echo "no setpriv: the rest skipped"; exit $fail; }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
chmod 755 .
# A link to a folder, planted on the way.
mkdir R && echo precious > R/X
as_nobody ln -s "$work/R" shared/d
"$korven" /Tshared/d/X > out 2> err
[ $? -eq 0 ] || { echo "folder link: status $?"; fail=1; }
[ "$(cat R/X)" = precious ] || { echo "the planted folder link was followed"; fail=1; }
printf '\nRefusing to overwrite shared/d/X: it belongs to nobody, in a folder nobody can write\nTrying default KORVEN.TLC' | cmp -s - err ||
    { echo "folder link: messages:"; cat err; fail=1; }
# ... and one reached through a link of one's own to the shared folder.
ln -s "$work/shared" via
"$korven" /Tvia/d/X > /dev/null 2>&1
[ "$(cat R/X)" = precious ] || { echo "the planted folder link was followed through another"; fail=1; }
# One's own link to a folder there is followed.
ln -s "$work/R" shared/mine
"$korven" /Tshared/mine/Y > /dev/null 2>&1
cmp -s R/Y KORVEN.TLC || { echo "one's own folder link was not followed"; fail=1; }
# A FIFO of another user's: refused at once, neither waited on nor written.
as_nobody mkfifo shared/fifo.tlc
timeout 20 "$korven" /Tshared/fifo.tlc > out 2> err
status=$?
[ $status -eq 0 ] || { echo "planted FIFO: status $status"; fail=1; }
grep -q 'Refusing to overwrite shared/fifo.tlc' err || { echo "planted FIFO: messages:"; cat err; fail=1; }
# Another user's regular file there, even one all may write.
as_nobody sh -c 'echo theirs > shared/theirs.tlc; chmod 666 shared/theirs.tlc'
"$korven" /Tshared/theirs.tlc > /dev/null 2> err
[ "$(cat shared/theirs.tlc)" = theirs ] || { echo "another user's file was written"; fail=1; }
# One's own FIFO there is an output still.
mkfifo shared/own.fifo
cat shared/own.fifo > got &
reader=$!
timeout 20 "$korven" /Tshared/own.fifo > /dev/null 2>&1
wait $reader
cmp -s got KORVEN.TLC || { echo "one's own FIFO was not written"; fail=1; }
# Another user's lock on the shared folder holds up no run.
as_nobody flock -o shared sleep 30 > /dev/null 2>&1 &
locker=$!
sleep 0.3
start=$SECONDS
timeout 20 "$korven" /Tshared/locked.tlc > /dev/null 2> err
status=$?
kill $locker 2> /dev/null
[ $status -eq 0 ] && [ $((SECONDS - start)) -lt 5 ] && ! grep -q Waiting err ||
    { echo "another user's lock held the run up: status $status"; cat err; fail=1; }
# ... nor a lock on a folder of the user's that anyone may read.
mkdir -m 755 plain
cp TELIX.USE KORVEN.PAY plain/
as_nobody flock -o plain sleep 30 > /dev/null 2>&1 &
locker=$!
sleep 0.3
start=$SECONDS
(cd plain && timeout 20 "$korven" > /dev/null 2> ../err)
status=$?
kill $locker 2> /dev/null
[ $status -eq 0 ] && [ $((SECONDS - start)) -lt 5 ] && ! grep -q Waiting err ||
    { echo "another user's lock on a readable folder held the run up: status $status"; cat err; fail=1; }

# A folder planted on the way: nobody's own folder inside a shared one,
# holding nobody's link to a file of the user's.
echo precious > notes.txt
as_nobody mkdir shared/reports
as_nobody ln -s "$work/notes.txt" shared/reports/calls.tlc
"$korven" /Tshared/reports/calls.tlc > /dev/null 2> err
[ "$(cat notes.txt)" = precious ] || { echo "the link in a planted folder was followed"; fail=1; }
grep -q -x 'Refusing to overwrite shared/reports/calls.tlc: it belongs to nobody, in a folder nobody can write' err ||
    { echo "planted folder: messages:"; cat err; fail=1; }
# A folder of another user's, as sudo korven in their folder: their
# outputs and links there are refused, and a new name is still written.
mkdir theirs && chown nobody theirs
as_nobody sh -c 'echo mine > theirs/KORVEN.STT'
"$korven" /Ttheirs/x.tlc /Stheirs/KORVEN.STT > /dev/null 2> err
[ "$(cat theirs/KORVEN.STT)" = mine ] || { echo "another user's output in their folder was replaced"; fail=1; }
[ -s theirs/x.tlc ] || { echo "a new name in another user's folder was not written"; fail=1; }
grep -q -x 'Refusing to overwrite theirs/KORVEN.STT: it belongs to nobody, in a folder nobody can write' err ||
    { echo "another user's folder: messages:"; cat err; fail=1; }

# The private folder of the locks: one that another user made first, or a
# link, is never used; with none to be had the run fails, and says so.
mkdir -m 1777 tmp
for plant in folder link file; do
    rm -rf tmp/korven-0 ; mkdir -p elsewhere
    case $plant in
        folder) as_nobody mkdir -m 777 tmp/korven-0 ;;
        link) as_nobody ln -s "$work/elsewhere" tmp/korven-0 ;;
        file) as_nobody touch tmp/korven-0 ;;
    esac
    echo old > KORVEN.TLC
    env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u HOME TMPDIR="$work/tmp" "$korven" > /dev/null 2> err
    status=$?
    [ $status -eq 255 ] || { echo "planted lock $plant: status $status"; fail=1; }
    printf '\nNo private folder for korven'"'"'s lock (tried %s)' "$work/tmp/korven-0" | cmp -s - err ||
        { echo "planted lock $plant: messages:"; cat err; fail=1; }
    [ "$(cat KORVEN.TLC)" = old ] || { echo "planted lock $plant: the listing was replaced"; fail=1; }
done
# A runtime folder that is not the user's own is passed over.
mkdir -m 700 runtime && chown nobody runtime
env XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" "$korven" > /dev/null 2> err ||
    { echo "passing over another user's runtime folder: failed"; cat err; fail=1; }
[ -d cache/korven ] && [ "$(stat -c %a cache/korven)" = 700 ] ||
    { echo "the lock's folder in the cache was not made"; fail=1; }
exit $fail
