#!/usr/bin/env python3
"""The README and doc/ show what korven writes as this build writes it.
Each block that shows a run's output is marked on the line before its
fence:

    <!-- korven-output: korven /C => KORVEN.CSV -->           the whole file
    <!-- korven-output: korven /J => KORVEN.JSON, excerpt --> some of its lines

and is compared with what the build writes for that command, run on the
example log and tariff in a scratch folder (stdout and stderr name the
streams). An excerpt's lines must all be the output's, in their order, a
line of "..." standing for any lines left out. Line ends are compared
without their CRs. Blocks that show no run of this build are not marked."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

korven, top = os.path.abspath(sys.argv[1]), Path(sys.argv[2]).resolve()
MARK = re.compile(r'<!-- korven-output: (.+?) => ([^,]+?)(, excerpt)? -->$')


def blocks(path):
    lines = path.read_text(encoding='utf-8').split('\n')
    for i, line in enumerate(lines):
        m = MARK.match(line.strip())
        if not m:
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith('```'):
            yield path, i + 1, m, None
            continue
        end = next(k for k in range(i + 2, len(lines)) if lines[k].startswith('```'))
        yield path, i + 1, m, lines[i + 2:end]


def output_of(command, name):
    folder = tempfile.mkdtemp()
    try:
        for f in ('TELIX.USE', 'KORVEN.PAY'):
            shutil.copy(top / 'examples' / f, folder)
        args = shlex.split(command)
        assert args[0] == 'korven', command
        run = subprocess.run([korven] + args[1:], cwd=folder, capture_output=True,
                             stdin=subprocess.DEVNULL)
        if name == 'stdout':
            data = run.stdout
        elif name == 'stderr':
            data = run.stderr
        else:
            data = Path(folder, name).read_bytes()
        return data.decode('utf-8', errors='replace').replace('\r', '').split('\n')
    finally:
        shutil.rmtree(folder)


def is_excerpt_of(shown, written):
    at = 0
    for line in shown:
        if line == '...':
            continue
        while at < len(written) and written[at] != line:
            at += 1
        if at == len(written):
            return line
        at += 1
    return None


fail = 0
count = 0
for path in [top / 'README.md'] + sorted((top / 'doc').glob('*.md')):
    for where, line_no, m, shown in blocks(path):
        count += 1
        label = '%s:%d' % (where.relative_to(top), line_no)
        if shown is None:
            print('%s: the mark is not followed by a block' % label)
            fail = 1
            continue
        written = output_of(m.group(1), m.group(2).strip())
        if m.group(3):
            missing = is_excerpt_of(shown, written)
            if missing is not None:
                print('%s: %r is not what %s writes (in that order)' % (label, missing, m.group(1)))
                fail = 1
        else:
            while written and written[-1] == '':
                written.pop()
            if shown != written:
                print('%s: the block is not what %s writes to %s:' % (label, m.group(1), m.group(2)))
                print('\n'.join(written))
                fail = 1
if count == 0:
    print('no marked blocks')
    fail = 1
sys.exit(fail)
