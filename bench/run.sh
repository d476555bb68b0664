#!/usr/bin/env bash
# Builds korven in release mode and times it on generated logs against
# `wc -l` (the cost of reading the file once): the median of several runs of
# each, the ratios, the throughput and the peak resident memory; and the
# exports (/C /J), the summary report (/R) and the log check (/V, its
# warnings thrown away) against the default run. Each ratio is the median
# of the ratios of pairs of runs made one after the other, so that a busy
# moment of a shared machine weighs on both of a pair.
#
#   bench/run.sh [--vs KORVEN] [MEGABYTES...]      (default: 10 100 1000)
#
# With --vs, a second table sets this build beside the binary KORVEN (the
# build of an earlier commit, say) in pairs of runs: the default run and
# /C /J on one processor, on five and on all, each as the median ratio of
# this build's time to the other's, and the exports' extra time (/C /J less
# the default run) of each build.
#
# The logs go to a scratch folder under $TMPDIR (about 3 times the largest
# size is needed while it runs); it is removed at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-bench
other=""
if [ "${1:-}" = "--vs" ]; then
    other=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    [ -x "$other" ] || { echo "bench/run.sh: $2 is no program to compare with" >&2; exit 2; }
    shift 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000)

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target korven gen_log measure > /dev/null
korven=$build/korven
measure=$build/bench/measure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run of a command (a string, run by sh) in the log's folder, from a
# folder with no outputs of the run before (removing them is not timed, as
# freeing them is the file system's work, not korven's): "seconds kb".
once() {
    rm -f "$work"/log/KORVEN.{TLC,STT,USE,TRS,CSV,JSON,RPT}
    (cd "$work/log" && "$measure" sh -c "$1")
}

# Times two commands RUNS times each, one after the other in turn, so that
# what the machine does meanwhile weighs on both alike; prints the median
# seconds of each, the median of the ratios of the pairs (B / A) and the
# median peak memory of each: "a_s b_s ratio a_kb b_kb".
paired() {
    local runs=$1 a=$2 b=$3 out=$work/pairs
    : > "$out"
    for _ in $(seq "$runs"); do
        read -r as ak < <(once "$a")
        read -r bs bk < <(once "$b")
        echo "$as $bs $ak $bk" | awk '{ print $1, $2, ($1 > 0 ? $2 / $1 : 0), $3, $4 }' >> "$out"
    done
    echo "$(cut -d' ' -f1 "$out" | median) $(cut -d' ' -f2 "$out" | median)" \
        "$(cut -d' ' -f3 "$out" | median) $(cut -d' ' -f4 "$out" | median)" \
        "$(cut -d' ' -f5 "$out" | median)"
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
# A new log of mb megabytes and its tariff in $work/log, in the page cache,
# and how many pairs of runs to time on it (fewer for the largest).
new_log() {
    rm -rf "$work/log" && mkdir -p "$work/log"
    "$build/bench/gen_log" "$1" "$work/log/TELIX.USE" "$work/log/KORVEN.PAY"
    runs=11
    [ "$1" -ge 1000 ] && runs=5
    cat "$work/log/TELIX.USE" > /dev/null
}

for mb in "${sizes[@]}"; do
    new_log "$mb"
    k="'$korven'"
    read -r wc_s k_s k_r _ k_kb < <(paired "$runs" "wc -l TELIX.USE" "$k")
    read -r _ one_s one_r _ _ < <(paired "$runs" "wc -l TELIX.USE" "${one[*]} $k")
    read -r _ two_s two_r _ _ < <(paired "$runs" "wc -l TELIX.USE" "${two[*]} $k")
    read -r c_s p_s p_r _ p_kb < <(paired "$runs" "cp TELIX.USE KORVEN.USE && sync KORVEN.USE" \
        "$k /PKORVEN.USE /DKORVEN.TRS")
    read -r _ e_s e_r _ e_kb < <(paired "$runs" "$k" "$k /C /J")
    read -r _ r_s r_r _ _ < <(paired "$runs" "$k" "$k /R")
    read -r _ v_s v_r _ _ < <(paired "$runs" "$k" "$k /V 2> /dev/null")
    awk -v mb="$mb" -v w="$wc_s" -v k="$k_s" -v k_r="$k_r" -v kk="$k_kb" -v o="$one_s" \
        -v one_r="$one_r" -v t="$two_s" -v two_r="$two_r" -v p="$p_s" -v p_r="$p_r" -v pk="$p_kb" \
        -v c="$c_s" -v e="$e_s" -v e_r="$e_r" -v ek="$e_kb" -v r="$r_s" -v r_r="$r_r" -v v="$v_s" \
        -v v_r="$v_r" 'BEGIN {
        printf "%6d | %8.3f | %8.3f %6.2f %7.0f %8.1f | %8.3f %6.2f | %8.3f %6.2f | %8.3f %8.3f %6.2f %8.1f | %8.3f %6.2f %8.1f | %8.3f %6.2f | %8.3f %6.2f\n",
            mb, w, k, k_r, mb / k, kk / 1024, o, one_r, t, two_r,
            p, c, p_r, pk / 1024, e, e_r, ek / 1024, r, r_r, v, v_r }'
done

# Several logs read as one history: three overlapping copies (backups
# taken when half and three quarters of the log were written, and the whole
# log) against a run on the whole log plus reading the other two once; and
# one log named as a word against /U. On all processors and on one.
echo
printf '%6s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n' MB '1+read s' '3 logs s' ratio \
    '1 cpu 1+r' '3 logs' ratio '/U s' 'word s' ratio
printf -- '-------+--------------------------+--------------------------+--------------------------\n'
for mb in "${sizes[@]}"; do
    new_log "$mb"
    lines=$(wc -l < "$work/log/TELIX.USE")
    head -n $((lines / 2)) "$work/log/TELIX.USE" > "$work/log/half.use"
    head -n $((lines * 3 / 4)) "$work/log/TELIX.USE" > "$work/log/most.use"
    cat "$work/log/half.use" "$work/log/most.use" > /dev/null
    k="'$korven'"
    read -r ha hb hr _ _ < <(paired "$runs" "$k TELIX.USE && wc -l half.use most.use > /dev/null" \
        "$k half.use most.use TELIX.USE")
    read -r oa ob or _ _ < <(paired "$runs" \
        "${one[*]} $k TELIX.USE && ${one[*]} wc -l half.use most.use > /dev/null" \
        "${one[*]} $k half.use most.use TELIX.USE")
    read -r ua ub ur _ _ < <(paired "$runs" "$k /UTELIX.USE" "$k TELIX.USE")
    awk -v mb="$mb" -v ha="$ha" -v hb="$hb" -v hr="$hr" -v oa="$oa" -v ob="$ob" -v or="$or" \
        -v ua="$ua" -v ub="$ub" -v ur="$ur" 'BEGIN {
        printf "%6d | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f\n",
            mb, ha, hb, hr, oa, ob, or, ua, ub, ur }'
done

# The page (/W) of each log: its size, and how long it takes to open in
# headless Chromium (the median time to its load event), where Chromium is.
if command -v chromium > /dev/null || command -v chromium-browser > /dev/null; then
    echo
    printf '%6s | %9s %8s\n' MB 'page MB' 'open s'
    printf -- '-------+-------------------\n'
    for mb in "${sizes[@]}"; do
        new_log "$mb"
        (cd "$work/log" && "$korven" /W > /dev/null 2>&1)
        size=$(wc -c < "$work/log/KORVEN.HTML")
        open_s=$(python3 "$top/bench/page_load.py" "$work/log/KORVEN.HTML")
        awk -v mb="$mb" -v size="$size" -v o="$open_s" 'BEGIN {
            printf "%6d | %9.2f %8.3f\n", mb, size / 1048576, o }'
    done
fi

# This build beside another, in pairs: B / A is this build's time over the
# other's, below 1 when this build is faster; on one processor, on five
# (where the machine has them) and on all. The exports' extra time is the
# time of /C /J less the default run's, each build's own; its B / A is this
# build's extra over the other's. At least 15 pairs of runs each.
if [ -n "$other" ]; then
    five=()
    if command -v taskset > /dev/null && [ "$(nproc)" -gt 5 ]; then
        five=(taskset -c 0-4)
    fi
    echo
    printf '%6s | %4s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n' MB cpus 'run A' 'B' 'B / A' \
        '/C /J A' 'B' 'B / A' 'extra A' 'B' 'B / A'
    printf -- '-------+------+--------------------------+--------------------------+--------------------------\n'
    for mb in "${sizes[@]}"; do
        new_log "$mb"
        pairs=$(( runs < 15 ? 15 : runs ))
        for cpus in 1 5 all; do
            case $cpus in
                1) pin="${one[*]}" ;;
                5) [ ${#five[@]} -gt 0 ] || continue; pin="${five[*]}" ;;
                all) pin="" ;;
            esac
            read -r ad bd rd _ _ < <(paired "$pairs" "$pin '$other'" "$pin '$korven'")
            read -r ae be re _ _ < <(paired "$pairs" "$pin '$other' /C /J" "$pin '$korven' /C /J")
            awk -v mb="$mb" -v cpus="$cpus" -v ad="$ad" -v bd="$bd" -v rd="$rd" \
                -v ae="$ae" -v be="$be" -v re="$re" 'BEGIN {
                xa = ae - ad; xb = be - bd
                printf "%6d | %4s | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f\n",
                    mb, cpus, ad, bd, rd, ae, be, re, xa, xb, (xa > 0 ? xb / xa : 0) }'
        done
    done
fi

# korven in the browser: the same code as WebAssembly, timed under Node on
# one processor beside the native binary on one (where emscripten is on the
# machine: make web's toolchain builds it).
if command -v emcc > /dev/null && command -v node > /dev/null; then
    web=$top/build-web
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
    if cmake -S "$top" -B "$web" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        > /dev/null 2>&1 &&
        cmake --build "$web" -j "$(nproc)" --target korven_node > /dev/null 2>&1; then
        echo
        printf '%6s | %8s | %8s %6s %8s\n' MB '1 cpu s' 'wasm s' ratio 'peak MB'
        printf -- '-------+----------+------------------------\n'
        for mb in "${sizes[@]}"; do
            new_log "$mb"
            read -r n_s w_s w_r _ w_kb < <(paired "$runs" "${one[*]} '$korven'" \
                "${one[*]} node --no-experimental-fetch '$web/korven_node.js'")
            awk -v mb="$mb" -v n="$n_s" -v w="$w_s" -v r="$w_r" -v k="$w_kb" 'BEGIN {
                printf "%6d | %8.3f | %8.3f %6.2f %8.1f\n", mb, n, w, r, k / 1024 }'
        done
    fi
fi

# The browser page (make web) in headless Chromium: the renderer's peak
# resident size against the outputs it offers, the log chosen from the disk,
# with the default ticks and with every output ticked. The bound is 1.25
# times the outputs plus 300 MB.
page=$top/build-web/korven.html
if { command -v chromium > /dev/null || command -v chromium-browser > /dev/null; } && [ -f "$page" ]; then
    echo
    echo "The browser page, $page:"
    for mb in "${sizes[@]}"; do
        new_log "$mb"
        python3 "$top/bench/page_memory.py" "$page" "$work/log/TELIX.USE" "$work/log/KORVEN.PAY"
        python3 "$top/bench/page_memory.py" "$page" "$work/log/TELIX.USE" "$work/log/KORVEN.PAY" \
            purge csv json check
    done
fi
