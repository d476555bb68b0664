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

# One connection of 1.5 million transfers (130 MB), under a limit of 250 MB
# of address space: no output but the JSON holds transfers, so the default
# run, the CSV, the report and the purge keep memory flat; the page holds
# 50 of them.
python3 - > TELIX.USE <<'PY'
import sys
w = sys.stdout.write
w("94-05-01  10:00:00  Telix Usage Log Opened.\r\n94-05-01  10:00:05  Connected with : Big\r\n")
line = ("94-05-01  10:01:00  Download using Zmodem protocol.\r\n"
        "94-05-01  10:01:01  ++ File : C:\\DL\\FILE%07d.ZIP\r\n"
        "94-05-01  10:02:00  ++ Chars per second : 1622\r\n")
for start in range(0, 1500000, 10000):
    w("".join(line % i for i in range(start, start + 10000)))
w("94-05-01  10:14:00  Elapsed time online 00:14:00\r\n94-05-01  10:15:00  Telix Usage Log Closed.\r\n")
PY
for args in "" "/C /R /W" "/PKORVEN.USE /DKORVEN.TRS"; do
    rm -f KORVEN.*
    (ulimit -v 250000; "$korven" $args > out 2> err)
    status=$?
    [ $status -eq 0 ] || { echo "many transfers, '$args': status $status"; head -c 300 err; fail=1; }
    if [ -f KORVEN.CSV ] && ! grep -q ',1500000,0,' KORVEN.CSV; then
        echo "many transfers: the CSV does not count them all"; fail=1
    fi
done
cmp -s TELIX.USE KORVEN.USE || { echo "many transfers: the purge did not keep the log whole"; fail=1; }
# The JSON holds them all until the connection ends: short of memory, the
# run fails, replacing nothing and leaving nothing behind.
echo old > KORVEN.TLC
(ulimit -v 150000; "$korven" /J /C > out 2> err)
status=$?
if [ $status -eq 255 ]; then
    [ "$(cat KORVEN.TLC)" = old ] || { echo "many transfers, /J: failed, yet replaced the listing"; fail=1; }
elif [ $status -ne 0 ]; then
    echo "many transfers, /J: status $status"; fail=1
fi
if ls -A | grep -q korven; then echo "many transfers, /J: left $(ls -A | grep korven)"; fail=1; fi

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
