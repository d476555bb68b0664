#!/usr/bin/env bash
# Standard output and the error stream never write into the user's files:
# one that is the usage log or the tariff file is refused before anything
# is read or said; an output that is standard output holds its own bytes,
# and korven's own text ("Done", the figures of /x) goes to the error
# stream; under /M, whose questions are on standard output, an output there
# is refused. Under /V the findings are an output: losing them fails the run.
set -u
korven=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" .
cp TELIX.USE log.orig
cp KORVEN.PAY pay.orig
fail=0

untouched() { # label
    cmp -s TELIX.USE log.orig || { echo "$1: the log changed"; cp log.orig TELIX.USE; fail=1; }
    cmp -s KORVEN.PAY pay.orig || { echo "$1: the tariff changed"; cp pay.orig KORVEN.PAY; fail=1; }
    if ls KORVEN.[!P]* > /dev/null 2>&1; then echo "$1: wrote $(ls KORVEN.[!P]*)"; fail=1; fi
    if ls -A | grep -q korven; then echo "$1: left $(ls -A | grep korven)"; fail=1; fi
}
refused() { # label file status
    [ "$3" -eq 255 ] || { echo "$1: status $3"; fail=1; }
    printf '\nRefusing to write standard output into %s' "$2" | cmp -s - err ||
        { echo "$1: messages:"; cat err; fail=1; }
    untouched "$1"
}

"$korven" >> TELIX.USE 2> err; refused ">> TELIX.USE" TELIX.USE $?
"$korven" /M < /dev/null >> TELIX.USE 2> err; refused "/M >> TELIX.USE" TELIX.USE $?
"$korven" --help >> TELIX.USE 2> err; refused "--help >> TELIX.USE" TELIX.USE $?
"$korven" >> KORVEN.PAY 2> err; refused ">> KORVEN.PAY" KORVEN.PAY $?
cp TELIX.USE other.use
"$korven" /Uother.use >> other.use 2> err; refused "/U >> the log named" other.use $?
cmp -s other.use log.orig || { echo "/U >> the log named: it changed"; fail=1; }
# The error stream into the log: refused with no word, as there is no
# place for one.
"$korven" > out 2>> TELIX.USE
status=$?
[ $status -eq 255 ] && [ ! -s out ] || { echo "2>> TELIX.USE: status $status"; fail=1; }
untouched "2>> TELIX.USE"

# The kept log alone on standard output, whatever its name.
"$korven" /PKORVEN.USE /DKORVEN.TRS > /dev/null 2>&1
mv KORVEN.USE want.use
rm -f KORVEN.TLC KORVEN.STT KORVEN.TRS
for name in /dev/stdout /proc/self/fd/1 out.txt; do
    "$korven" /P$name /DKORVEN.TRS /x > out.txt 2> err
    status=$?
    [ $status -eq 0 ] || { echo "/P$name: status $status"; fail=1; }
    cmp -s want.use out.txt || { echo "/P$name: standard output is not the kept log alone"; fail=1; }
    grep -q '^Done$' err || { echo "/P$name: no Done on the error stream"; fail=1; }
done
# A name that is standard output by any spelling, into a file it appends
# to: written where standard output stands, after what the file held.
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1 /proc/thread-self/fd/1; do
    echo EARLIER > out.txt
    "$korven" /P$name /DKORVEN.TRS >> out.txt 2> err
    status=$?
    { echo EARLIER; cat want.use; } | cmp -s - out.txt ||
        { echo "/P$name >> out.txt: not what it held, then the kept log"; fail=1; }
done
# Any other descriptor of korven's own (its journal, its lock) is refused.
for fd in 3 4 5 6 7; do
    "$korven" /P/dev/fd/$fd /DKORVEN.TRS > /dev/null 2> err
    grep -q -x "Refusing to overwrite /dev/fd/$fd" err || { echo "/P/dev/fd/$fd: not refused:"; cat err; fail=1; }
    cmp -s want.use KORVEN.USE || { echo "/P/dev/fd/$fd: the kept log is not at its default name"; fail=1; }
done
rm -f KORVEN.*[!Y]
"$korven" /P/dev/stdout /DKORVEN.TRS 2> /dev/null | cmp -s want.use - ||
    { echo "/P/dev/stdout to a pipe: not the kept log alone"; fail=1; }
# Under /M the questions are on standard output: the name is refused, and
# the kept log goes to its default name.
printf 'y\ny\ny\n' | "$korven" /M > /dev/null 2>&1
mv KORVEN.USE want.use
rm -f KORVEN.*[!Y]
printf 'y\ny\ny\n' | "$korven" /M /P/dev/stdout /DKORVEN.TRS > shown 2> err
status=$?
[ $status -eq 0 ] || { echo "/M /P/dev/stdout: status $status"; fail=1; }
grep -q 'Refusing to overwrite /dev/stdout' err || { echo "/M /P/dev/stdout: not refused"; fail=1; }
cmp -s want.use KORVEN.USE || { echo "/M /P/dev/stdout: the kept log is not at its default name"; fail=1; }

# The findings of /V lost on a full error stream: a failed run.
rm -f KORVEN.*[!Y]
echo old > KORVEN.TLC
if [ -w /dev/full ]; then
    "$korven" /V > /dev/null 2> /dev/full
    status=$?
    [ $status -eq 255 ] || { echo "/V 2> /dev/full: status $status"; fail=1; }
    [ "$(cat KORVEN.TLC)" = old ] || { echo "/V 2> /dev/full: the listing was replaced"; fail=1; }
    # Without /V the messages are no output: the run goes well.
    "$korven" /Umissing.use > /dev/null 2> /dev/full
    "$korven" > /dev/null 2> /dev/full
    [ $? -eq 0 ] || { echo "2> /dev/full without /V: failed"; fail=1; }
fi
exit $fail
