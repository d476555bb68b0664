#!/usr/bin/env bash
# A run removes a file only when a run of korven recorded it as its own
# temporary and that run is gone: files of the user's named as korven names
# its temporaries survive every run, in an output folder or as an input of
# the run, and so do another user's in a shared folder and the old outputs
# set aside at a commit; what a killed run left, the next run removes.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
fail=0

# The user's own files, each a name korven could have given a temporary.
cp TELIX.USE calls.korven-backup
cp KORVEN.PAY rates.korven-latest
echo draft > notes.korven-draft1
echo mine > .korven-abcdef
echo kept > .korven-old-abcdef
# A journal of the user's naming the user's file, not made by a run: it is
# held by a process of the user's that lives, so no run may trust it.
printf 'korven temporaries 1\n%s\n' "$(stat -c '%d %i' .korven-abcdef) .korven-abcdef" > .korven-journal-held00
flock -o .korven-journal-held00 sleep 30 > /dev/null 2>&1 &
holder=$!
# Until the holder has its lock, the journal is a dead run's.
for _ in $(seq 500); do
    flock -n .korven-journal-held00 true 2> /dev/null || break
    sleep 0.01
done
mkdir out
cp calls.korven-backup out/.korven-zzzzzz
survivors=(calls.korven-backup rates.korven-latest notes.korven-draft1 .korven-abcdef
           .korven-old-abcdef out/.korven-zzzzzz)
sums() { for f in "${survivors[@]}"; do cksum "$f"; done; }
before=$(sums)
"$korven" /Ucalls.korven-backup '/$rates.korven-latest' /P /D > /dev/null 2>&1 ||
    { echo "the run failed"; fail=1; }
"$korven" /Tout/x.tlc /Sout/x.stt > /dev/null 2>&1 || { echo "the run into out/ failed"; fail=1; }
[ "$(sums)" = "$before" ] || { echo "a file of the user's was removed or changed:"; ls -A . out; fail=1; }
kill $holder 2> /dev/null
wait $holder 2> /dev/null
# Its holder gone, that journal is a dead run's: a later run may remove the
# file it names, which is still the file it recorded.
survivors=(calls.korven-backup rates.korven-latest notes.korven-draft1 .korven-old-abcdef
           out/.korven-zzzzzz)

# Another user's files in a shared folder, as root.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
    as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
    chmod 755 .
    mkdir -m 1777 shared
    as_nobody sh -c 'echo secret > shared/.korven-secret; echo secret > shared/.korven-123456'
    # A journal of nobody's, naming nobody's file: not the user's, not trusted.
    as_nobody sh -c "printf 'korven temporaries 1\n%s .korven-123456\n' \"\$(stat -c '%d %i' shared/.korven-123456)\" > shared/.korven-journal-nobody"
    "$korven" /Tshared/x.tlc > /dev/null 2>&1
    for f in shared/.korven-secret shared/.korven-123456 shared/.korven-journal-nobody; do
        [ -f "$f" ] || { echo "another user's $f was removed"; fail=1; }
    done
fi

# Files named like journals: the log, the tariff and a user's notes. None
# is korven's, so none goes, in this run or any later one.
cp TELIX.USE .korven-journal-loglog
cp KORVEN.PAY .korven-journal-paypay
echo notes > .korven-journal-backup
# A journal's header in a file with a second name, and one that is a link:
# no journal of korven's is either.
cp TELIX.USE .korven-copy01
printf 'korven journal 2\nmade .korven-copy01 %s\n' "$(stat -c '%d %i' .korven-copy01)" > .korven-journal-linked
ln .korven-journal-linked second-name
ln -s .korven-journal-linked .korven-journal-symlnk
survivors+=(.korven-journal-loglog .korven-journal-paypay .korven-journal-backup .korven-copy01
            .korven-journal-linked)
before=$(sums)
"$korven" /U.korven-journal-loglog > /dev/null 2>&1 || { echo "the run of the journal-named log failed"; fail=1; }
"$korven" '/$.korven-journal-paypay' > /dev/null 2>&1 || { echo "the run of the journal-named tariff failed"; fail=1; }
"$korven" /T.korven-journal-backup > /dev/null 2>&1
"$korven" > /dev/null 2>&1
# The listing took the name it was given; all else is as it was.
[ "$(sums | grep -v journal-backup)" = "$(echo "$before" | grep -v journal-backup)" ] ||
    { echo "a file named like a journal, or one it names, was removed or changed:"; ls -A; fail=1; }
[ -f .korven-journal-backup ] || { echo "the listing named like a journal was removed"; fail=1; }
[ -L .korven-journal-symlnk ] || { echo "a link named like a journal was removed"; fail=1; }
rm -f .korven-journal-symlnk
survivors=(calls.korven-backup rates.korven-latest notes.korven-draft1 .korven-old-abcdef
           out/.korven-zzzzzz .korven-journal-loglog .korven-journal-paypay .korven-copy01
           .korven-journal-linked)

# A run killed outright at any step leaves what it made recorded: the next
# run that writes into the folder removes it all, and nothing else. Old
# outputs are there, so that the commit sets them aside.
seed() { for f in KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS KORVEN.CSV; do echo old > "$f"; done; }
litter() { ls -A | grep '^\.korven-' | grep -v -x -F -e .korven-abcdef -e .korven-old-abcdef \
    -e .korven-journal-held00 -e .korven-journal-loglog -e .korven-journal-paypay \
    -e .korven-journal-linked -e .korven-copy01 -e .korven-journal-backup; }
before=$(sums)
if command -v strace > /dev/null && strace -f -o /dev/null -e inject=getpid:error=EIO true 2> /dev/null; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    killed=0
    for call in openat write linkat unlinkat renameat; do
        for when in $(seq 1 24); do
            seed
            strace -f -o /dev/null -e trace=$call -e inject=$call:signal=SIGKILL:when=$when \
                "$korven" /PKORVEN.USE /DKORVEN.TRS /C > /dev/null 2>&1
            [ $? -eq 0 ] && continue
            killed=$((killed + 1))
            "$korven" /PKORVEN.USE /DKORVEN.TRS /C > /dev/null 2> said
            # Killed before it committed, a run leaves the old outputs it
            # set aside: each may be the only copy, and is named.
            for old in $(litter | grep '^\.korven-old-'); do
                grep -q "the previous $PWD/KORVEN\.[A-Z]* is kept as $PWD/$old\$" said ||
                    { echo "killed at $call $when: $old not named:"; cat said; fail=1; }
                rm -f "$old"
            done
            left=$(litter)
            [ -z "$left" ] || { echo "killed at $call $when: the next run left" $left; fail=1; rm -f $left; }
        done
    done 2> /dev/null
    [ $killed -gt 20 ] || { echo "only $killed runs were killed"; fail=1; }
fi
# ... and killed at a moment of the system's choosing.
python3 - > BIG.USE <<'PY'
import sys
out = ["94-05-01  10:00:00  Telix Usage Log Opened.\r\n"]
for s in range(300000):
    out.append("94-05-01  10:00:05  Connected with : Board %d\r\n" % (s % 50))
out.append("94-05-01  10:15:00  Telix Usage Log Closed.\r\n")
sys.stdout.write("".join(out))
PY
left=""
for try in 1 2 3 4 5; do
    exec_run() { exec "$korven" /UBIG.USE /P /D /C /J; }
    (exec_run > /dev/null 2>&1) &
    pid=$!
    for i in $(seq 200); do
        litter | grep -q '^\.korven-journal-' && break
        sleep 0.01
    done
    kill -KILL $pid 2> /dev/null
    wait $pid 2> /dev/null
    left=$(litter)
    [ -n "$left" ] && break
done
[ -n "$left" ] || { echo "no killed run left a temporary in five tries"; fail=1; }
"$korven" > /dev/null 2>&1
after=$(litter)
[ -z "$after" ] || { echo "the next run left $after of a killed run"; fail=1; }
[ "$(sums)" = "$before" ] || { echo "the clean-up removed a file of the user's"; fail=1; }

# A folder where no journal can be written gets no temporary: the run
# fails before it makes anything, and says why.
if command -v strace > /dev/null && strace -f -o /dev/null -e inject=getpid:error=EIO true 2> /dev/null; then
    seed
    strace -f -o /dev/null -e trace=linkat -e inject=linkat:error=ENOSPC "$korven" > said 2> err
    status=$?
    [ $status -eq 255 ] || { echo "no journal: status $status"; fail=1; }
    grep -q "^Cannot write a journal of korven's temporaries in $PWD: No space left on device$" err ||
        { echo "no journal: messages:"; cat err; fail=1; }
    [ -z "$(litter)" ] || { echo "no journal: left" $(litter); fail=1; }
    [ "$(cat KORVEN.TLC)" = old ] || { echo "no journal: the listing was replaced"; fail=1; }
    # An old output that cannot be removed once the run has committed is
    # said; its journal stays, and the next run removes it.
    seed
    strace -f -o /dev/null -e trace=unlinkat -e inject=unlinkat:error=EPERM "$korven" > said 2> err
    status=$?
    [ $status -eq 0 ] || { echo "old output kept: status $status"; cat err; fail=1; }
    grep -q "^Cannot remove $PWD/\.korven-old-[A-Za-z0-9]\{6\}, the previous KORVEN.TLC: Operation not permitted$" err ||
        { echo "old output kept: messages:"; cat err; fail=1; }
    "$korven" > /dev/null 2>&1
    [ -z "$(litter)" ] || { echo "old output kept: the next run left" $(litter); fail=1; }
fi
exit $fail
