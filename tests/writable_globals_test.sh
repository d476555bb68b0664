#!/usr/bin/env bash
# What stays process-wide is named here, each with why: what a signal
# handler or the terminal needs, and the streams and locks of the process.
# Any other writable variable of korven's own code at namespace scope
# (thread-locals and function statics included), counted in the data and
# bss sections of the binary, fails: a run's state belongs in the values
# the frame hands down. The C and C++ runtime's own are left out, and so
# are read-only tables (.rodata, .data.rel.ro).
#
#   writable_globals_test.sh KORVEN
set -euo pipefail
korven=$1
command -v nm > /dev/null || { echo "nm not found: skipped"; exit 0; }
allowed=(
    # The temporaries a signal handler removes: the outputs' slots and
    # their record, and the journals that name them.
    '(anonymous namespace)::output_temporaries'
    '(anonymous namespace)::outputs'
    '(anonymous namespace)::journals'
    # What a signal undoes before the process ends (the terminal's mode).
    '(anonymous namespace)::undos'
    # The terminal's mode as korven found it, put back at any end.
    '(anonymous namespace)::terminal'
    # What was written last on each terminal, so that the last message
    # ends its line whoever wrote before it.
    '(anonymous namespace)::written'
    # Where korven's own text goes once an output is standard output: the
    # streams are the process's.
    '(anonymous namespace)::text_is'
    # The locks of the folders written, held to the end of the process.
    '(anonymous namespace)::folder_locks'
)
ours=$(nm -C --format=sysv "$korven" |
    awk -F'|' '$7 ~ /^ *\.(data|bss|tdata|tbss) *$/ { gsub(/ +$/, "", $1); print $1 }' |
    grep -v -E '^(_|std::|completed\.0|data_start|DW\.ref|stdout@|stderr@|stdin@)' |
    grep -v -E '@GLIBC' || true)
fail=0
while IFS= read -r name; do
    [ -n "$name" ] || continue
    known=0
    for a in "${allowed[@]}"; do [ "$name" = "$a" ] && known=1; done
    [ $known -eq 1 ] || { echo "a writable variable not on the list: $name"; fail=1; }
done <<< "$ours"
[ $fail -eq 0 ] || echo "a run's state belongs in the values the frame hands down"
exit $fail
