#!/usr/bin/env bash
# Every spelling of help prints the one usage text of the help case, opens
# no file and ends with 0; every line of it fits in 79 columns; and the
# bash completion offers exactly the long options the text lists, each
# where it takes a file or a day; the README and the manual name them all.
#
#   help_test.sh KORVEN SOURCE_DIR
set -u
korven=$1
source_dir=$2
expected=$source_dir/tests/e2e/help/expected/stdout
completion=$source_dir/completion/korven
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

for spelling in '/?' '-?' /h /H -h -H --help; do
    "$korven" "$spelling" > out 2> err
    status=$?
    [ $status -eq 0 ] || { echo "$spelling: status $status"; fail=1; }
    cmp -s "$expected" out || { echo "$spelling: not the usage text"; diff "$expected" out | head; fail=1; }
    [ -s err ] && { echo "$spelling: said on the error stream:"; cat err; fail=1; }
    [ "$(ls -A)" = "$(printf 'err\nout')" ] || { echo "$spelling: wrote $(ls -A)"; fail=1; }
done

# Options are read left to right: help ends the run where it stands, and
# a usage error before it is the run's end instead.
"$korven" --help --bogus > out 2> err
[ $? -eq 0 ] && cmp -s "$expected" out || { echo "--help --bogus: not the usage text"; fail=1; }
"$korven" --bogus --help > out 2> err
status=$?
[ $status -eq 2 ] || { echo "--bogus --help: status $status"; fail=1; }
printf "\nUnknown switch --bogus\nTry 'korven --help'." | cmp -s - err || { echo "--bogus --help:"; cat err; fail=1; }
[ -s out ] && { echo "--bogus --help: wrote the usage text"; fail=1; }
rm -f out err

# 79 columns, a character of several bytes counting once.
python3 - "$expected" <<'PY' || fail=1
import sys
for n, line in enumerate(open(sys.argv[1], encoding='utf-8').read().split('\n'), 1):
    if len(line) > 79:
        print(f'usage line {n} is {len(line)} columns: {line}')
        sys.exit(1)
PY

# The completion's lists against the options of the usage text.
python3 - "$expected" "$completion" <<'PY' || fail=1
import re, sys
usage = open(sys.argv[1], encoding='utf-8').read()
completion = open(sys.argv[2], encoding='utf-8').read()
options = re.findall(r'^  \S+\s+--([a-z]+)(=FILE|\[=FILE\]|=DAY)?', usage, re.M)
want = set()
for name, value in options:
    if value in ('=FILE', '=DAY'):
        want.add(f'--{name}=')
    elif value == '[=FILE]':
        want |= {f'--{name}', f'--{name}='}
    else:
        want.add(f'--{name}')
want.add('--version')
offered = set(re.search(r"local opts='([^']*)'", completion).group(1).split())
faults = []
if offered != want:
    faults.append(f'the options offered differ from the usage text: missing {sorted(want - offered)}, '
                  f'extra {sorted(offered - want)}')
values = completion[completion.index('--*=*)'):completion.index("local opts=")]
after = completion[completion.index('case $prev in'):]
for name, value in options:
    if value and f'--{name}' not in values:
        faults.append(f'--{name}= completes no value')
    if value == '=FILE' and f'--{name}' not in after:
        faults.append(f'--{name} NAME completes no file')
for f in faults:
    print('completion:', f)
sys.exit(1 if faults else 0)
PY
# The README's switches table and the manual name every switch and option.
python3 - "$expected" "$source_dir/README.md" "$source_dir/korven.1" <<'PY' || fail=1
import re, sys
usage = open(sys.argv[1], encoding='utf-8').read()
readme = open(sys.argv[2], encoding='utf-8').read()
manual = open(sys.argv[3], encoding='utf-8').read().replace('\\-', '-')
faults = []
for spelt, name in re.findall(r'^  (\S+)\s+--([a-z]+)', usage, re.M):
    letter = spelt[:2]
    for text, where in ((readme, 'README.md'), (manual, 'korven.1')):
        if f'--{name}' not in text:
            faults.append(f'{where} does not name --{name}')
        if letter not in text.replace('\\$', '$').replace('\\(Po', '\u00a3'):
            faults.append(f'{where} does not name {letter}')
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
PY
exit $fail
