#!/usr/bin/env bash
# A symbolic link that another user planted at an output's name in a shared
# sticky folder (as /tmp is) is not followed: the output falls back to its
# default name and the file the link points at stays as it was. A link of
# one's own there is followed as before. Needs root, to plant a link as
# another user; else skipped.
set -u
korven=$1
examples=$2
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
mkdir shared && chmod 1777 shared
echo precious > victim
ln -s "$work/victim" shared/planted.tlc
chown -h nobody shared/planted.tlc 2> /dev/null || { echo "cannot chown: skipped"; exit 77; }
fail=0
"$korven" /Tshared/planted.tlc > out 2> err
status=$?
[ $status -eq 0 ] || { echo "status $status"; fail=1; }
[ "$(cat victim)" = precious ] || { echo "the planted link was followed"; fail=1; }
[ -L shared/planted.tlc ] || { echo "the link was replaced"; fail=1; }
printf '\nRefusing to overwrite shared/planted.tlc\nTrying default KORVEN.TLC' | cmp -s - err ||
    { echo "messages:"; cat err; fail=1; }
[ -s KORVEN.TLC ] || { echo "no listing at the default name"; fail=1; }
# One's own link there is followed: its target is written.
echo old > mine.tlc
ln -s "$work/mine.tlc" shared/own.tlc
"$korven" /Tshared/own.tlc > /dev/null 2>&1
cmp -s mine.tlc KORVEN.TLC || { echo "one's own link was not followed"; fail=1; }
exit $fail
