#!/usr/bin/env bash
# A session far larger than the memory korven may use is purged whole, by
# the automatic purge and by /M; and where it cannot be held anywhere the
# run fails and replaces nothing. Run on the plain build only: the
# sanitizers reserve more address space than the limit allows.
set -u
korven=$1
gen_log=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

# 108 MB in one session, under a limit of 250 MB of address space.
{ echo 'Connected with : Big'; yes "$(printf 'x%.0s' {1..71})" | head -n 1500000
  echo 'Telix Usage Log Closed.'; } > TELIX.USE
for how in automatic manual one_processor; do
    rm -f KORVEN.*
    case $how in
    automatic) (ulimit -v 250000; "$korven" /PKORVEN.USE /DKORVEN.TRS > out 2> err) ;;
    manual) (ulimit -v 250000; echo y | "$korven" /M > /dev/null 2> err) ;;
    one_processor) (ulimit -v 250000; taskset -c 0 "$korven" /PKORVEN.USE /DKORVEN.TRS > out 2> err) ;;
    esac
    status=$?
    if [ $status -ne 0 ] || ! cmp -s TELIX.USE KORVEN.USE || [ -s KORVEN.TRS ]; then
        echo "$how: status $status, the session was not kept whole"; head -c 300 err; fail=1
    fi
done

# Nowhere to hold it: the kept log is a device and there is no temporary
# folder. The run fails and the listing the user had stays.
echo precious > KORVEN.TLC
TMPDIR=$work/missing "$korven" /P/dev/null /D/dev/null > out 2> err
status=$?
if [ $status -ne 255 ] || [ "$(cat KORVEN.TLC)" != precious ] || ! grep -q 'Cannot create a temporary file' err; then
    echo "no room anywhere: status $status, listing $(head -c 40 KORVEN.TLC)"; cat err; fail=1
fi
if ls -A | grep -q korven; then echo "temporary files left: $(ls -A)"; fail=1; fi

# The benchmark's log of 11 MB, read on as many threads as korven takes, under
# limits from tight to loose: each run is complete, or fails with 255 and
# replaces nothing; it never aborts.
"$gen_log" 11 TELIX.USE KORVEN.PAY > /dev/null
rm -f KORVEN.*
"$korven" > /dev/null 2>&1
mkdir -p full && mv KORVEN.TLC KORVEN.STT full/
for limit in 100000 200000 400000; do
    echo old > KORVEN.TLC
    echo old > KORVEN.STT
    (ulimit -v $limit; "$korven" > /dev/null 2> err)
    status=$?
    if [ $status -eq 0 ]; then
        cmp -s full/KORVEN.TLC KORVEN.TLC && cmp -s full/KORVEN.STT KORVEN.STT ||
            { echo "limit $limit: status 0 with other outputs"; fail=1; }
    elif [ $status -eq 255 ]; then
        [ "$(cat KORVEN.TLC KORVEN.STT)" = "$(printf 'old\nold')" ] ||
            { echo "limit $limit: failed, yet replaced an output"; fail=1; }
    else
        echo "limit $limit: status $status"; head -c 300 err; fail=1
    fi
    if ls -A | grep -q korven; then echo "limit $limit: left $(ls -A | grep korven)"; fail=1; fi
done
exit $fail
