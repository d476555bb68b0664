#!/usr/bin/env bash
# What stays process-wide is named and small: at most 15 writable variables
# of korven's own code at namespace scope (thread-locals and function
# statics included), counted in the data and bss sections of the binary, the
# C and C++ runtime's own left out. Read-only tables (.rodata,
# .data.rel.ro) are not counted.
#
#   writable_globals_test.sh KORVEN
set -euo pipefail
korven=$1
command -v nm > /dev/null || { echo "nm not found: skipped"; exit 0; }
ours=$(nm -C --format=sysv "$korven" |
    awk -F'|' '$7 ~ /^ *\.(data|bss|tdata|tbss) *$/ { gsub(/ +$/, "", $1); print $1 }' |
    grep -v -E '^(_|std::|completed\.0|data_start|DW\.ref|stdout@|stderr@|stdin@)' |
    grep -v -E '@GLIBC' || true)
count=$(printf '%s' "$ours" | grep -c . || true)
echo "$ours"
echo "$count writable variables of korven's own"
if [ "$count" -gt 15 ]; then
    echo "more than 15: a run's state belongs in the values the frame hands down"
    exit 1
fi
