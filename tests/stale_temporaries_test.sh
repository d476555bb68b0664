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

# A run killed outright leaves its temporaries and its journal; the next
# run that writes into the folder removes them, and nothing else.
python3 - > BIG.USE <<'PY'
import sys
out = ["94-05-01  10:00:00  Telix Usage Log Opened.\r\n"]
for s in range(300000):
    out.append("94-05-01  10:00:05  Connected with : Board %d\r\n" % (s % 50))
out.append("94-05-01  10:15:00  Telix Usage Log Closed.\r\n")
sys.stdout.write("".join(out))
PY
before=$(sums)
left=""
for try in 1 2 3 4 5; do
    exec_run() { exec "$korven" /UBIG.USE /P /D /C /J; }
    (exec_run > /dev/null 2>&1) &
    pid=$!
    for i in $(seq 50); do
        ls -A | grep -q '^\.korven-journal-' && break
        sleep 0.01
    done
    kill -KILL $pid 2> /dev/null
    wait $pid 2> /dev/null
    left=$(ls -A | grep '^\.korven-' | grep -v -e abcdef -e held00)
    # A kill between making a temporary and recording it in the journal
    # leaves one no run may remove, as no run knows it for its own: such a
    # try does not count, and its files go.
    unrecorded=""
    for f in $left; do
        case $f in .korven-journal-*) continue ;; esac
        grep -q -F "$f" .korven-journal-* 2> /dev/null || unrecorded="$unrecorded $f"
    done
    if [ -n "$unrecorded" ]; then
        rm -f $left
        left=""
        continue
    fi
    [ -n "$left" ] && break
done
[ -n "$left" ] || { echo "no killed run left a temporary in five tries"; fail=1; }
"$korven" > /dev/null 2>&1
after=$(ls -A | grep '^\.korven-' | grep -v -e abcdef -e held00)
[ -z "$after" ] || { echo "the next run left $after of a killed run"; fail=1; }
[ "$(sums)" = "$before" ] || { echo "the clean-up removed a file of the user's"; fail=1; }
exit $fail
