#!/usr/bin/env bash
# Outputs of many megabytes have the disk's room set aside ahead of their
# writes, where the system can: what is left past a file's end is given
# back when it closes, and no byte differs from the same output written
# where no room is set aside (the standard output, in place).
set -u
korven=$1
gen_log=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
"$gen_log" 20 TELIX.USE KORVEN.PAY > /dev/null || exit 1
"$korven" /C /J /PKORVEN.USE /DKORVEN.TRS > out 2> err || { echo "status $?"; head -c 300 err; exit 1; }
"$korven" /C/dev/stdout /PKEPT.USE /DTRASH.TRS > KORVEN.CSV.piped 2> /dev/null
"$korven" /J/dev/stdout /PKEPT.USE /DTRASH.TRS > KORVEN.JSON.piped 2> /dev/null
cmp -s KORVEN.CSV KORVEN.CSV.piped || { echo "the CSV differs from the one written in place"; fail=1; }
cmp -s KORVEN.JSON KORVEN.JSON.piped || { echo "the JSON differs from the one written in place"; fail=1; }
for f in KORVEN.JSON KORVEN.USE KORVEN.CSV KORVEN.TLC; do
    read -r blocks block size < <(stat -c '%b %B %s' "$f")
    # No more than its bytes ask, past the file system's own rounding.
    if [ $((blocks * block)) -ge $((size + 65536)) ]; then
        echo "$f: $size bytes hold $((blocks * block)) bytes of the disk"; fail=1
    fi
done
[ "$(stat -c %s KORVEN.JSON)" -gt $((8 << 20)) ] || { echo "the JSON is too small to test"; fail=1; }
exit $fail
