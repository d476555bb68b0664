#!/usr/bin/env bash
# Seeds each fuzz target's corpus from the examples and the end-to-end cases,
# then runs each target for the given number of seconds.
set -u
build=$1
seconds=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$build" || exit 1
mkdir -p corpus/scanner corpus/tariff corpus/clock corpus/history artifacts
i=0
for f in "$top"/examples/TELIX.USE "$top"/tests/e2e/*/TELIX.USE; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 8192 ] && cp "$f" corpus/scanner/seed$((i++))
done
# A history seed is a byte that chooses the block size, then a log.
for f in "$top"/tests/e2e/*/[A-C].USE "$top"/tests/e2e/*/TELIX.USE; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 8192 ] &&
        { printf 'x'; cat "$f"; } > corpus/history/seed$((i++))
done
for f in "$top"/examples/KORVEN.PAY "$top"/tests/e2e/*/KORVEN.PAY; do
    [ -f "$f" ] && cp "$f" corpus/tariff/seed$((i++))
done
printf '10:30:15\n10:16:03' > corpus/clock/difference
printf '23:59:59\n00:00:01' > corpus/clock/sum
printf 'error\n12:30' > corpus/clock/short

status=0
for target in scanner tariff clock history; do
    echo "fuzz_$target: $seconds s"
    ./tests/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=artifacts/ -timeout=10 -rss_limit_mb=4096 \
        corpus/$target > fuzz_$target.log 2>&1 || status=1
    grep -E '^(stat::number_of_executed_units|Done|==[0-9]+==ERROR|SUMMARY)' fuzz_$target.log
    [ $status -eq 0 ] || { tail -n 40 fuzz_$target.log; }
done
exit $status
