#!/usr/bin/env bash
# korven started with standard input or error closed: the files it opens
# must not take their numbers, so no message, session display or answer
# goes through the log or an output. Started with standard output closed,
# it has nowhere to say how it went: it refuses before reading anything.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
fail=0

# What a run with every descriptor open writes. The statistics' name falls
# back to the default: messages come once the listing is open.
"$korven" /PKORVEN.USE /DKORVEN.TRS /S/nonexistent/KORVEN.STT > /dev/null 2>&1
mkdir want && mv KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS want/

check() { # label
    for f in KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS; do
        cmp -s "want/$f" "$f" || { echo "$1: $f differs"; fail=1; }
    done
    rm -f KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS
}
"$korven" /PKORVEN.USE /DKORVEN.TRS /S/nonexistent/KORVEN.STT > /dev/null 2>&-
check "error closed"
# With no answers, /M keeps every session, as when each answer is yes.
yes y | "$korven" /M > /dev/null 2>&1
mv KORVEN.USE want/all_kept
rm -f KORVEN.TLC KORVEN.STT KORVEN.TRS
"$korven" /M <&- > /dev/null 2>&-
for f in KORVEN.TLC KORVEN.STT; do
    cmp -s "want/$f" "$f" || { echo "/M, input and error closed: $f differs"; fail=1; }
done
cmp -s want/all_kept KORVEN.USE || { echo "/M, input and error closed: the kept log differs"; fail=1; }
[ -s KORVEN.TRS ] && { echo "/M, input and error closed: the trash holds sessions"; fail=1; }
rm -f KORVEN.*

# Standard output closed: refused before anything is read or written, with
# or without the error stream; --help too.
echo old > KORVEN.TLC
for args in "/PKORVEN.USE /DKORVEN.TRS" "/M" "--help"; do
    "$korven" $args >&- 2> err
    status=$?
    [ $status -eq 255 ] || { echo "$args, output closed: status $status"; fail=1; }
    printf '\nStandard output is closed' | cmp -s - err ||
        { echo "$args, output closed: messages:"; cat err; fail=1; }
    "$korven" $args >&- 2>&-
    [ $? -eq 255 ] || { echo "$args, output and error closed: status not 255"; fail=1; }
    [ "$(cat KORVEN.TLC)" = old ] || { echo "$args, output closed: the listing was replaced"; fail=1; }
    if ls -A | grep -q 'KORVEN\.[^T]\|korven'; then echo "$args: left $(ls -A)"; fail=1; fi
done
# The error stream closed under /V: its findings would all be lost, so the
# run is refused; without /V the messages are no output, and it goes on.
"$korven" /V > out 2>&-
status=$?
[ $status -eq 255 ] || { echo "/V, error closed: status $status"; fail=1; }
[ "$(cat KORVEN.TLC)" = old ] || { echo "/V, error closed: the listing was replaced"; fail=1; }
"$korven" > out 2>&-
[ $? -eq 0 ] || { echo "error closed without /V: failed"; fail=1; }
exit $fail
