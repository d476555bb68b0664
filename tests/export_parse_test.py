#!/usr/bin/env python3
"""The CSV and the JSON as real parsers read them: every row and every
connection matches its listing line, the sums agree, the transfers are the
log's "++ File :" lines, and names with code page 437 bytes, quotes, commas,
backslashes and control bytes come back as the log's text. Then a range of
days across 1999-12-31."""
import csv
import json
import os
import subprocess
import sys
import tempfile

korven = sys.argv[1]

NAMES = [
    b'Night Owl BBS',
    b'Caf\x82 "Z\x81rich", Ltd',          # code page 437 e acute, u umlaut
    b'C:\\BBS\\Back\\Slash',
    b'Ctrl\x01\x1bBytes \xb0\xb1\xb2\xdb',
    b'Comma, Quote "and" Pound \x9c',
    b'Cut at NUL\x00 hidden',
]
DATES = [b'99-12-30', b'99-12-31', b'00-01-01', b'00-01-02', b'99-13-01', b'2000-01-01']


def make_log():
    lines = [b'99-12-30  08:00:00  Telix Usage Log Opened.']
    calls = []
    for i, name in enumerate(NAMES * 2):
        date = DATES[i % len(DATES)]
        files = [(b'C:\\DL\\F%d_%d.ZIP' % (i, k), 1000 + 70000 * (k % 2) + i) for k in range(i % 3)]
        lines.append(date + b'  10:%02d:00  Connected with : ' % i + name)
        lines.append(date + b'  10:%02d:01  ++ At phone #  : 555-01%02d' % (i, i))
        lines.append(date + b'  10:%02d:02  ++ Settings    : 14400,N,8,1' % i)
        for f, cps in files:
            lines.append(date + b'  10:%02d:03  Download using Zmodem protocol.' % i)
            lines.append(date + b'  10:%02d:04  ++ File : ' % i + f)
            lines.append(date + b'  10:%02d:05  ++ Chars per second : %d' % (i, cps))
        lines.append(date + b'  10:%02d:30  Elapsed time online 00:%02d:%02d' % (i, i, 7 * i % 60))
        calls.append((date, name, files))
    lines.append(b'00-01-02  12:00:00  Telix Usage Log Closed.')
    return b'\r\n'.join(lines) + b'\r\n', calls


def listing_lines(path):
    with open(path, 'rb') as f:
        text = f.read().replace(b'\r\n', b'\n')
    return text.split(b'\n')[2:]


def line_from(row):
    """The listing line a CSV row stands for, in the log's bytes."""
    b = {k: v.encode('cp437') for k, v in row.items()}
    name = (b' ' + b['system'])[:17]
    return (b'%8s %8s %17s %-17s %8s %6s' % (b['date'][:8], b['time'][:8], b['phone'][:17],
                                              name, b['online'], b['price']))


def run(folder, *args):
    done = subprocess.run([korven, *args], cwd=folder, capture_output=True)
    assert done.returncode == 0, (args, done.returncode, done.stderr)


def check(folder, calls):
    with open(os.path.join(folder, 'KORVEN.CSV'), newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
    with open(os.path.join(folder, 'KORVEN.CSV'), 'rb') as f:
        raw = f.read()
    assert raw.count(b'\r\n') == len(rows) + 1 + sum(r['system'].count('\r\n') for r in rows), 'CR LF rows'
    with open(os.path.join(folder, 'KORVEN.JSON'), encoding='utf-8') as f:
        doc = json.load(f)
    cons = doc['connections']
    listed = listing_lines(os.path.join(folder, 'KORVEN.TLC'))
    assert len(rows) == len(cons) == len(listed) == len(calls), (len(rows), len(cons), len(listed))
    for row, con, line, (date, name, files) in zip(rows, cons, listed, calls):
        assert line_from(row) == line, (line_from(row), line)
        for key in ('date', 'time', 'phone', 'system', 'online', 'settings'):
            assert row[key] == con[key], (key, row[key], con[key])
        for key in ('iso_date', 'prefix', 'seconds', 'tariff_line'):
            assert (row[key] or None) == (None if con[key] is None else str(con[key])), key
        assert float(row['price']) == con['price']
        assert int(row['downloads']) == len(con['downloads']) == len(files)
        want = name.split(b'\x00')[0].decode('cp437')
        assert con['system'] == want, (con['system'], want)
        assert [(t['file'], t['cps']) for t in con['downloads']] == \
            [(f.decode('cp437'), cps) for f, cps in files]
    seconds = sum(int(r['seconds']) for r in rows if r['seconds'])
    assert seconds == sum(c['seconds'] for c in cons if c['seconds'] is not None)
    assert abs(sum(float(r['price']) for r in rows) - sum(c['price'] for c in cons)) < 1e-6
    return doc


with tempfile.TemporaryDirectory() as folder:
    log, calls = make_log()
    with open(os.path.join(folder, 'TELIX.USE'), 'wb') as f:
        f.write(log)
    with open(os.path.join(folder, 'KORVEN.PAY'), 'wb') as f:
        f.write(b'555- 00:00 24:00 1 0.25 1 0.10\r\n')
    run(folder, '/C', '/J')
    doc = check(folder, calls)
    assert doc['log'] == 'TELIX.USE' and doc['tariff'] == 'KORVEN.PAY'
    assert doc['first_day'] is None and doc['last_day'] is None
    # Across 1999-12-31, both ends included; a date that reads as no day
    # (99-13-01, and 2000-01-01, which the record cuts to eight characters)
    # lies outside any range.
    run(folder, '/F99-12-31', '/L2000-01-01', '/C', '/J')
    inside = [c for c in calls if c[0] in (b'99-12-31', b'00-01-01')]
    doc = check(folder, inside)
    assert doc['first_day'] == '1999-12-31' and doc['last_day'] == '2000-01-01'
print('ok')
