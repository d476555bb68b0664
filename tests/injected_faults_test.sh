#!/usr/bin/env bash
# Faults made by strace where the system would rarely make them: a tariff
# or a log that is there and cannot be opened, or opens and cannot be read,
# fails the run (only a name that is not there falls back); an old output that cannot be
# put back after a failed commit is named with where it is kept; a signal
# during the commit's renames leaves the run a success, all outputs new.
# Needs strace that can inject faults; else skipped.
set -u
korven=$1
examples=$2
command -v strace > /dev/null || { echo "no strace: skipped"; exit 77; }
strace -f -o /dev/null -e inject=getpid:error=EIO true 2> /dev/null ||
    { echo "strace cannot inject here: skipped"; exit 77; }
# LeakSanitizer cannot run under ptrace: the sanitizer build's leaks are
# looked for by every other test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
fail=0
outputs=(KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS KORVEN.CSV KORVEN.JSON KORVEN.RPT KORVEN.HTML)
all=(/PKORVEN.USE /DKORVEN.TRS /C /J /R /W)
"$korven" "${all[@]}" > /dev/null 2>&1
mkdir new && cp "${outputs[@]}" new/
seed() { for f in "${outputs[@]}"; do echo old > "$f"; done; }
count() { # old|new
    local n=0 f
    for f in "${outputs[@]}"; do
        if [ "$1" = old ]; then [ "$(cat "$f" 2> /dev/null)" = old ] && n=$((n + 1))
        else cmp -s "$f" "new/$f" && n=$((n + 1)); fi
    done
    echo $n
}

# A read error on the tariff, at its first read or a later one.
for when in 1+ 2+; do
    seed
    strace -f -o /dev/null -e inject=read:error=EIO:when=$when -P KORVEN.PAY "$korven" "${all[@]}" > out 2> err
    status=$?
    [ $status -eq 255 ] || { echo "tariff read error at $when: status $status"; fail=1; }
    grep -q 'Cannot read KORVEN.PAY' err || { echo "tariff read error at $when: messages:"; cat err; fail=1; }
    grep -q Done out && { echo "tariff read error at $when: Done"; fail=1; }
    [ "$(count old)" -eq 8 ] || { echo "tariff read error at $when: outputs replaced"; fail=1; }
done

# A tariff or a log that is there but does not open: named with the
# reason, status 255, nothing replaced, no fallback to another file.
for input in KORVEN.PAY TELIX.USE; do
    for error in EIO EMFILE ENFILE ENOMEM EACCES; do
        seed
        cp TELIX.USE other.use
        args=("${all[@]}")
        [ $input = TELIX.USE ] && { args+=(/Uother.use); target=other.use; } || target=$input
        strace -f -o /dev/null -e trace=openat -e inject=openat:error=$error -P $target \
            "$korven" "${args[@]}" > out 2> err
        status=$?
        [ $status -eq 255 ] || { echo "$target open $error: status $status"; fail=1; }
        reason=$(python3 -c "import os,errno;e=errno.$error;print({errno.EACCES:'Permission denied'}.get(e, os.strerror(e)))")
        grep -q -x -F "Cannot open $target: $reason" err || { echo "$target open $error: messages:"; cat err; fail=1; }
        grep -q -e 'Trying default' -e 'Never mind' err && { echo "$target open $error: fell back"; fail=1; }
        [ "$(count old)" -eq 8 ] || { echo "$target open $error: outputs replaced"; fail=1; }
    done
done
rm -f other.use

# Every rename from the ninth on fails: the new outputs cannot take their
# names, and the old ones cannot be put back. Each is named with where it is.
seed
strace -f -o /dev/null -e inject=rename,renameat,renameat2:error=EIO:when=9+ "$korven" "${all[@]}" > out 2> err
status=$?
[ $status -eq 255 ] || { echo "failed put-back: status $status"; fail=1; }
kept=0
while read -r name aside || [ -n "$name" ]; do
    [ "$(cat "$aside")" = old ] || { echo "failed put-back: $aside does not hold the old $name"; fail=1; }
    kept=$((kept + 1))
done < <(sed -n 's/^\(KORVEN\.[A-Z]*\): the previous file is kept as \(\.korven-old-[A-Za-z0-9]*\)$/\1 \2/p' err)
[ $((kept + $(count old))) -eq 8 ] || { echo "failed put-back: $kept named, $(count old) old:"; cat err; fail=1; }
[ $kept -gt 0 ] || { echo "failed put-back: none named"; fail=1; }
rm -f .korven-old-*

# A signal at a rename of the commit: once the first output has its name
# the run goes on to the end, a success.
for when in 1 8 9 12; do
    seed
    strace -f -o /dev/null -e inject=rename,renameat,renameat2:signal=SIGTERM:when=$when "$korven" "${all[@]}" > out 2> err
    status=$?
    [ $status -eq 0 ] || { echo "SIGTERM at rename $when: status $status"; fail=1; }
    grep -q Done out || { echo "SIGTERM at rename $when: no Done"; fail=1; }
    [ "$(count new)" -eq 8 ] || { echo "SIGTERM at rename $when: $(count new) new"; fail=1; }
    if ls -A | grep -q korven; then echo "SIGTERM at rename $when: left $(ls -A | grep korven)"; fail=1; fi
done
exit $fail
