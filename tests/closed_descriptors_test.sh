#!/usr/bin/env bash
# korven started with standard input, output or error closed: the files it
# opens must not take their numbers, so no message, session display or
# answer goes through the log or an output.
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
"$korven" /PKORVEN.USE /DKORVEN.TRS /S/nonexistent/KORVEN.STT >&- 2>&-
check "output and error closed"
# With no answers, /M keeps every session, as when each answer is yes.
yes y | "$korven" /M > /dev/null 2>&1
mv KORVEN.USE want/all_kept
rm -f KORVEN.TLC KORVEN.STT KORVEN.TRS
"$korven" /M <&- >&-
for f in KORVEN.TLC KORVEN.STT; do
    cmp -s "want/$f" "$f" || { echo "/M, input and output closed: $f differs"; fail=1; }
done
cmp -s want/all_kept KORVEN.USE || { echo "/M, input and output closed: the kept log differs"; fail=1; }
[ -s KORVEN.TRS ] && { echo "/M, input and output closed: the trash holds sessions"; fail=1; }
exit $fail
