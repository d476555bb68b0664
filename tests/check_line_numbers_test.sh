#!/usr/bin/env bash
# The line a finding of /V names never depends on how the log was scanned:
# on several threads, on one processor, with /M or /x (which scan on one
# thread), on a log longer than every stretch the check hands over. And
# the findings are lines a script reads: each ended by its line end, the
# summaries last.
set -u
korven=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
python3 - > TELIX.USE <<'PY'
import sys
out = ["94-05-01  10:00:00  Telix Usage Log Opened.\r\n"]
for n in range(2, 12001):
    out.append("no stamp here\r\n" if n in (5001, 9001) else
               "94-05-01  10:00:05  Connected with : Board %d\r\n" % n)
out.append("94-05-01  10:15:00  Telix Usage Log Closed.\r\n")
sys.stdout.write("".join(out))
PY
fail=0
ways=("" "/M" "/x")
command -v taskset > /dev/null && ways+=("taskset")
for way in "${ways[@]}"; do
    case $way in
    taskset) taskset -c 0 "$korven" /V < /dev/null > /dev/null 2> err ;;
    "") "$korven" /V < /dev/null > /dev/null 2> err ;;
    *) "$korven" /V "$way" < /dev/null > /dev/null 2> err ;;
    esac
    found=$(grep 'line has no stamp' err | cut -d: -f2 | tr '\n' ' ')
    [ "$found" = "5001 9001 " ] || { echo "${way:-several threads}: lines $found"; fail=1; }
done
printf '555- 00:00 00:00 1 0.10 1 0.10\r\n' > KORVEN.PAY
"$korven" /V < /dev/null > /dev/null 2> err
n=0 last=
while IFS= read -r line; do
    n=$((n + 1))
    [ -n "$line" ] || { echo "line $n of /V is empty"; fail=1; }
    last=$line
done < err
[ "$n" -ge 4 ] && [ "$(tail -c 1 err | od -An -c | tr -d ' ')" = '\n' ] &&
    [[ $last == "TELIX.USE: no notes" ]] || { echo "/V read line by line ends with '$last' ($n lines)"; fail=1; }
exit $fail
