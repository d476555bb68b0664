#!/usr/bin/env bash
# Builds korven in release mode and times it on generated logs against
# `wc -l` (the cost of reading the file once): the median of several runs of
# each, the ratios, the throughput and the peak resident memory; and the
# exports (/C /J), the summary report (/R) and the log check (/V, its
# warnings thrown away) against the default run.
#
#   bench/run.sh [MEGABYTES...]      (default: 10 100 1000)
#
# The logs go to a scratch folder under $TMPDIR (about 3 times the largest
# size is needed while it runs); it is removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-bench
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000)

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target korven gen_log measure > /dev/null
korven=$build/korven
measure=$build/bench/measure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Times one command RUNS times in the log's folder; prints "seconds kb" medians.
timed() {
    local runs=$1; shift
    local out=$work/times
    : > "$out"
    # Each run starts from the same folder: the outputs of the run before
    # are removed first (not timed), as freeing them is the file system's
    # work, not korven's.
    for _ in $(seq "$runs"); do
        rm -f "$work"/log/KORVEN.{TLC,STT,USE,TRS,CSV,JSON,RPT}
        (cd "$work/log" && "$measure" "$@") >> "$out"
    done
    echo "$(cut -d' ' -f1 "$out" | median) $(cut -d' ' -f2 "$out" | median)"
}

# One table: the default run on all processors, on one and on two (with
# taskset, where there is one); the purge against copying the log and
# syncing the copy, which writes the same bytes durably once; the exports
# against the default run.
one=()
two=()
if command -v taskset > /dev/null; then
    one=(taskset -c 0)
    [ "$(nproc)" -ge 2 ] && two=(taskset -c 0-1)
fi
printf '%6s | %8s | %8s %6s %7s %8s | %8s %6s | %8s %6s | %8s %8s %6s %8s | %8s %6s %8s | %8s %6s | %8s %6s\n' \
    MB 'wc -l s' 'korven s' ratio 'MB/s' 'peak MB' '1 cpu s' ratio '2 cpu s' ratio \
    '/P /D s' 'cp+sync' ratio 'peak MB' '/C /J s' 'x run' 'peak MB' '/R s' 'x run' '/V s' 'x run'
printf -- '-------+----------+---------------------------------+-----------------+-----------------+------------------------------------+-------------------------+-----------------+----------------\n'
for mb in "${sizes[@]}"; do
    rm -rf "$work/log" && mkdir -p "$work/log"
    "$build/bench/gen_log" "$mb" "$work/log/TELIX.USE" "$work/log/KORVEN.PAY"
    runs=5
    [ "$mb" -ge 1000 ] && runs=3
    cat "$work/log/TELIX.USE" > /dev/null # into the page cache
    read -r wc_s _ < <(timed "$runs" wc -l TELIX.USE)
    read -r k_s k_kb < <(timed "$runs" "$korven")
    read -r one_s _ < <(timed "$runs" "${one[@]}" "$korven")
    read -r two_s _ < <(timed "$runs" "${two[@]}" "$korven")
    read -r p_s p_kb < <(timed "$runs" "$korven" /PKORVEN.USE /DKORVEN.TRS)
    read -r c_s _ < <(timed "$runs" sh -c 'cp TELIX.USE KORVEN.USE && sync KORVEN.USE')
    read -r e_s e_kb < <(timed "$runs" "$korven" /C /J)
    read -r r_s _ < <(timed "$runs" "$korven" /R)
    read -r v_s _ < <(timed "$runs" sh -c '"$0" /V 2> /dev/null' "$korven")
    awk -v mb="$mb" -v w="$wc_s" -v k="$k_s" -v kk="$k_kb" -v o="$one_s" -v t="$two_s" \
        -v p="$p_s" -v pk="$p_kb" -v c="$c_s" -v e="$e_s" -v ek="$e_kb" -v r="$r_s" -v v="$v_s" 'BEGIN {
        printf "%6d | %8.3f | %8.3f %6.2f %7.0f %8.1f | %8.3f %6.2f | %8.3f %6.2f | %8.3f %8.3f %6.2f %8.1f | %8.3f %6.2f %8.1f | %8.3f %6.2f | %8.3f %6.2f\n",
            mb, w, k, k / w, mb / k, kk / 1024, o, o / w, t, t / w,
            p, c, p / c, pk / 1024, e, e / k, ek / 1024, r, r / k, v, v / k }'
done
