#!/usr/bin/env bash
# Signals at random moments of a purge: every signal that ends korven leaves
# the outputs all as they were or all new, and no temporary file; a closed
# pipe and a file-size limit are write errors (status 255); after SIGKILL
# the next run removes what the killed one left. Plain build only.
set -u
korven=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

# About 10 MB: sessions with and without calls.
python3 - > TELIX.USE <<'PY'
import sys
out = []
for s in range(12000):
    out.append("94-05-01  10:00:00  Telix Usage Log Opened.\r\n")
    if s % 3:
        out.append("94-05-01  10:00:05  Connected with : Board %d\r\n" % (s % 50))
        out.append("94-05-01  10:00:06  ++ At phone #  : 555-%04d\r\n" % s)
        for f in range(8):
            out.append("94-05-01  10:01:00  ++ File : C:\\DL\\FILE%d.ZIP\r\n" % f)
            out.append("94-05-01  10:02:00  ++ Chars per second : 1622\r\n")
        out.append("94-05-01  10:14:00  Elapsed time online 00:14:00\r\n")
    out.append("94-05-01  10:15:00  Telix Usage Log Closed.\r\n")
sys.stdout.write("".join(out))
PY
outputs=(KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS)
# exec: a run in the background is then korven itself, and $! its number.
run() { exec "$korven" /PKORVEN.USE /DKORVEN.TRS "$@"; }
(run > /dev/null 2>&1)
mkdir new && cp "${outputs[@]}" new/
seed() { for f in "${outputs[@]}"; do echo old > "$f"; done; }

# All old or all new, and nothing else in the folder; given the status, all
# new for 0 and all old for any other.
check() { # label [status]
    local old=0 new=0 f
    for f in "${outputs[@]}"; do
        if [ "$(cat "$f")" = old ]; then old=$((old + 1))
        elif cmp -s "$f" "new/$f"; then new=$((new + 1)); fi
    done
    if [ $old -ne 4 ] && [ $new -ne 4 ]; then echo "$1: $old old, $new new"; fail=1; fi
    if [ $# -gt 1 ] && { [ "$2" -eq 0 ] && [ $new -ne 4 ] || [ "$2" -ne 0 ] && [ $old -ne 4 ]; }; then
        echo "$1: status $2 with $old old, $new new"; fail=1
    fi
    if ls -A | grep -q korven; then echo "$1: left $(ls -A | grep korven)"; fail=1; fi
}

signals=(INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU ABRT IO PWR SEGV BUS FPE ILL SYS TRAP RTMIN RTMIN+3 RTMAX)
for sig in "${signals[@]}"; do
    for try in 1 2; do
        seed
        run > /dev/null 2>&1 &
        pid=$!
        sleep "$(printf '0.%03d' $((RANDOM % 120)))"
        kill -s "$sig" $pid 2> /dev/null
        wait $pid 2> /dev/null
        check "SIG$sig, try $try" $?
    done
done

seed
"$korven" /T/dev/stdout /PKORVEN.USE /DKORVEN.TRS 2> /dev/null | head -c 100 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 255 ] || { echo "closed pipe: status $status"; fail=1; }
check "closed pipe"

seed
(ulimit -f 2000; run > /dev/null 2> err)
status=$?
[ "$status" -eq 255 ] && grep -q 'Cannot write' err || { echo "file-size limit: status $status"; fail=1; }
check "file-size limit"

seed
run > /dev/null 2>&1 &
pid=$!
sleep 0.03
kill -KILL $pid
wait $pid 2> /dev/null
(run > /dev/null 2>&1)
# A kill while the outputs take their names may leave the files they
# replace set aside (.korven-old-): they are the user's old outputs, kept,
# as one may be the only copy. Nothing else may be left.
for f in .korven-old-*; do
    [ -e "$f" ] || continue
    [ "$(cat "$f")" = old ] || { echo "after SIGKILL: $f is no old output"; fail=1; }
    rm -f "$f"
done
if ls -A | grep -q korven; then echo "after SIGKILL: the next run left $(ls -A | grep korven)"; fail=1; fi
exit $fail
