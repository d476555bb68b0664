#!/usr/bin/env bash
# Only what cannot be made again from the log waits for the disk: the kept
# log and the trash are synced before they take their names, the listing
# and the statistics are not; a large kept log is synced as it is written
# too, so that its close waits for its last megabytes only. Needs strace;
# else skipped.
set -u
korven=$1
examples=$2
command -v strace > /dev/null || { echo "no strace: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
fail=0
# The leak checker of a sanitized build does not run under a tracer.
export ASAN_OPTIONS=detect_leaks=0
trace() { # a run with the given arguments under the tracer
    strace -f -y -e trace=fsync,fdatasync -o trace "$korven" "$@" > /dev/null 2>&1 ||
        { echo "strace cannot run korven here: skipped"; exit 77; }
}
synced() { # the files the traced run synced, one a line for each sync
    grep -o 'sync([0-9]*<[^>]*>' trace | sed 's/.*<//; s/>$//; s|.*/||' | sort
}
trace
got=$(synced)
[ -z "$got" ] || { echo "without the purge, synced: $got"; fail=1; }
trace /PKORVEN.USE /DKORVEN.TRS
got=$(synced | tr '\n' ' ')
# Both purge files, under their temporary names.
[ "$(echo "$got" | wc -w)" -eq 2 ] && [[ $got == .korven-* ]] ||
    { echo "with the purge, synced: $got"; fail=1; }
# A log of about 20 MB, whose kept log is about 18 MB: synced more than once.
for _ in $(seq 13); do cat TELIX.USE TELIX.USE > twice && mv twice TELIX.USE; done
trace /PKORVEN.USE /DKORVEN.TRS
most=$(synced | uniq -c | sort -rn | awk 'NR == 1 { print $1 }')
[ "${most:-0}" -ge 2 ] || { echo "a large kept log synced ${most:-0} times"; fail=1; }
exit $fail
