#!/usr/bin/env bash
# Two runs in one folder at once: each folder's outputs all come from one
# of them, never a mix; and a run that finds the folder taken waits for it,
# saying so once. Plain build only.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/KORVEN.PAY" .
cp "$examples/TELIX.USE" A.log
# B: the same sessions, every call to another board.
sed 's/Connected with : /Connected with : Other /' "$examples/TELIX.USE" > B.log
outputs=(KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS)
for who in A B; do
    "$korven" /U$who.log /PKORVEN.USE /DKORVEN.TRS > /dev/null 2>&1
    mkdir $who && mv "${outputs[@]}" $who/
done
fail=0
for pair in $(seq 50); do
    "$korven" /UA.log /PKORVEN.USE /DKORVEN.TRS > /dev/null 2>&1 &
    "$korven" /UB.log /PKORVEN.USE /DKORVEN.TRS > /dev/null 2>&1 &
    wait
    from=""
    for who in A B; do
        same=1
        for f in "${outputs[@]}"; do cmp -s "$who/$f" "$f" || same=0; done
        [ $same -eq 1 ] && from=$who
    done
    [ -n "$from" ] || { echo "pair $pair: the outputs are a mix of both runs"; fail=1; break; }
done

# The folder held by another run of the user's for a second: the run
# waits, says so once, then does its work.
if command -v flock > /dev/null; then
    rm -f "${outputs[@]}"
    # The lock of a folder is a file of the user's private folder, named
    # for the folder's identity.
    export XDG_CACHE_HOME=$PWD/cache
    unset XDG_RUNTIME_DIR
    mkdir -p -m 700 cache/korven
    flock "cache/korven/$(stat -c '%d-%i' .).korven.lock" sleep 1 &
    sleep 0.2
    "$korven" /UA.log /PKORVEN.USE /DKORVEN.TRS > out 2> err
    status=$?
    wait
    [ $status -eq 0 ] || { echo "after waiting: status $status"; fail=1; }
    [ "$(grep -c 'Waiting for another run of korven' err)" -eq 1 ] || { echo "no single word of waiting:"; cat err; fail=1; }
    for f in "${outputs[@]}"; do cmp -s "A/$f" "$f" || { echo "after waiting: $f differs"; fail=1; }; done
fi
exit $fail
