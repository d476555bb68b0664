#!/usr/bin/env python3
"""The summary against the connections: over generated logs, the totals of
the JSON document and of the report, per system, per month, per weekday and
hour and per dialling prefix, equal the sums over the CSV rows of the same
run (calls, seconds, cents, files), the numbers the tariff does not price
are those of the unpriced rows, and the JSON parses."""
import csv
import datetime
import json
import os
import random
import subprocess
import sys
import tempfile
import decimal
from decimal import Decimal

decimal.getcontext().prec = 200  # prices of 40 digits, summed, stay exact

korven = sys.argv[1]

SYSTEMS = [b'Night Owl BBS', b' Night Owl BBS', b'Caf\x82 Z\x81rich', b'Comma, "Quote"',
           b'A very long board name that the report cuts', b'Tiny']
PHONES = [b'555-0142', b'1-800-555-0199', b'999-1234', b'--', b'0049-30-1234']
TARIFF = (b'555-  08:00-18:00  3  0.50  1  0.25\r\n'
          b'555-  18:00-08:00  3  0.30  2  0.20\r\n'
          b'1-    00:00-24:00  1  0.90  1  0.90\r\n'
          b'0049- 00:00-24:00  1  1e30  1  3e37\r\n')  # prices of 38 digits


def make_log(rng):
    lines = []
    for _ in range(rng.randint(0, 40)):
        year, month, day = rng.choice([98, 99, 0, 1]), rng.randint(1, 12), rng.randint(1, 28)
        date = b'%02d-%02d-%02d' % (year, month, day)
        if rng.random() < 0.08:
            date = rng.choice([b'99-13-01', b'9x-01-01', b'00-02-30'])
        h, m = rng.randint(0, 23), rng.randint(0, 58)
        stamp = lambda s: date + b'  %02d:%02d:%02d  ' % (h, m, s)
        lines.append(stamp(0) + b'Telix Usage Log Opened.')
        lines.append(stamp(1) + b'Connected with : ' + rng.choice(SYSTEMS))
        lines.append(stamp(1) + b'++ At phone #  : ' + rng.choice(PHONES))
        for _ in range(rng.randint(0, 3)):
            lines.append(stamp(2) + rng.choice([b'Download', b'Upload']) + b' using Zmodem protocol.')
            lines.append(stamp(3) + b'++ File : C:\\F%d.ZIP' % rng.randint(0, 99))
            lines.append(stamp(4) + b'++ Chars per second : %d' % rng.randint(1, 99999))
        end = rng.random()
        if end < 0.4:
            lines.append(stamp(5) + b'Elapsed time online %02d:%02d:%02d' %
                         (rng.randint(0, 30), rng.randint(0, 59), rng.randint(0, 59)))
        elif end < 0.7:
            lines.append(date + b'  %02d:%02d:%02d  Hangup command selected.' %
                         (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)))
        elif end < 0.8:
            lines.append(b'Exiting Telix.')  # no time at all: "error"
        if rng.random() < 0.9:
            lines.append(stamp(59) + b'Exiting Telix.')
            lines.append(stamp(59) + b'Telix Usage Log Closed.')
    return b'\r\n'.join(lines) + (b'\r\n' if lines else b'')


def report_lines(folder):
    with open(os.path.join(folder, 'KORVEN.RPT'), 'rb') as f:
        raw = f.read()
    assert raw.count(b'\n') == raw.count(b'\r\n'), 'the report ends its lines as the log'
    return raw.decode('cp437').split('\r\n')


def hms(seconds):
    sign = '-' if seconds < 0 else ''
    s = abs(seconds)
    return '%s%02d:%02d:%02d' % (sign, s // 3600, s // 60 % 60, s % 60)


def cents_of(price):
    return int(Decimal(price) * 100)


def sums(rows):
    known = [int(r['seconds']) for r in rows if r['seconds']]
    return {'calls': len(rows), 'seconds': sum(known), 'known': len(known),
            'cents': sum(cents_of(r['price']) for r in rows),
            'downloads': sum(int(r['downloads']) for r in rows),
            'uploads': sum(int(r['uploads']) for r in rows)}


def check_row(row, want, what):
    """row as read with exact decimals."""
    for key in ('calls', 'seconds', 'downloads', 'uploads'):
        assert row[key] == want[key], (what, key, row[key], want[key])
    assert row['cost'] * 100 == want['cents'], (what, 'cost', row['cost'], want['cents'])
    # JSON readers hold integers exactly up to 2^53: beyond, cents is null.
    assert row['cents'] == (want['cents'] if abs(want['cents']) <= 2 ** 53 else None), \
        (what, 'cents', row['cents'], want['cents'])


def check(folder):
    with open(os.path.join(folder, 'KORVEN.CSV'), newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
    # The cost is written exactly: read it as a decimal, not a float.
    with open(os.path.join(folder, 'KORVEN.JSON'), encoding='utf-8') as f:
        doc = json.load(f, parse_float=Decimal)

    all_ = sums(rows)
    totals = doc['totals']
    check_row({**totals, 'calls': totals['connections']}, all_, 'totals')
    assert totals['systems'] == len({r['system'] for r in rows})
    assert totals['unknown_duration'] == all_['calls'] - all_['known']
    assert totals['not_priced'] == sum(1 for r in rows if not r['tariff_line'])
    days = sorted(r['iso_date'] for r in rows if r['iso_date'])
    assert totals['first_day'] == (days[0] if days else None)
    assert totals['last_day'] == (days[-1] if days else None)

    by_system = {}
    for r in rows:
        by_system.setdefault(r['system'], []).append(r)
    # Those none of whose calls is priced come last.
    assert [s['system'] for s in doc['systems']] == sorted(
        by_system, key=lambda n: (all(not r['tariff_line'] for r in by_system[n]),
                                  -sum(cents_of(r['price']) for r in by_system[n]),
                                  -sums(by_system[n])['seconds'], n.encode('cp437')))
    for s in doc['systems']:
        want = sums(by_system[s['system']])
        check_row(s, want, s['system'])
        k = want['known']
        assert s['average_seconds'] == (None if k == 0 else (2 * want['seconds'] + k) // (2 * k))
        dated = [r['iso_date'] for r in by_system[s['system']] if r['iso_date']]
        assert s['last_day'] == (max(dated) if dated else None)

    by_month = {}
    for r in rows:
        by_month.setdefault(r['iso_date'][:7] if r['iso_date'] else 'unknown', []).append(r)
    months = [m['month'] for m in doc['months']]
    assert set(by_month) <= set(months), (sorted(by_month), months)
    dated = [m for m in months if m != 'unknown']
    assert dated == sorted(dated) and len(set(dated)) == len(dated)
    if dated:  # every month from the first to the last, none missing
        (y0, m0), (y1, m1) = [map(int, dated[i].split('-')) for i in (0, -1)]
        assert len(dated) == (y1 * 12 + m1) - (y0 * 12 + m0) + 1
    for m in doc['months']:
        check_row(m, sums(by_month.get(m['month'], [])), m['month'])

    unpriced = {}
    for r in rows:
        if not r['tariff_line']:
            unpriced.setdefault(r['phone'], []).append(r)
    assert [u['phone'] for u in doc['unpriced']] == sorted(unpriced, key=lambda p: p.encode('cp437'))
    for u in doc['unpriced']:
        want = sums(unpriced[u['phone']])
        assert (u['calls'], u['seconds']) == (want['calls'], want['seconds']), u
        assert u['prefix'] == (unpriced[u['phone']][0]['prefix'] or None)

    # When: the weekday (Monday first) and the hour of each start whose date
    # and clock read, and the others apart; together, every connection.
    cells = [[[] for _ in range(24)] for _ in range(7)]
    without = 0
    for r in rows:
        t = r['time']
        if r['iso_date'] and len(t) == 8 and t[2] == t[5] == ':' and \
                (t[:2] + t[3:5] + t[6:]).isdigit() and int(t[:2]) < 24 and t[3] < '6' and t[6] < '6':
            day = datetime.date.fromisoformat(r['iso_date']).weekday()
            cells[day][int(t[:2])].append(r)
        else:
            without += 1
    assert doc['calls_by_weekday_hour'] == [[len(c) for c in day] for day in cells]
    assert doc['calls_without_weekday_hour'] == without
    assert sum(map(sum, doc['calls_by_weekday_hour'])) + without == all_['calls']

    # Where: by the prefix looked up, most expensive first.
    by_prefix = {}
    for r in rows:
        by_prefix.setdefault(r['prefix'], []).append(r)
    assert [p['prefix'] or '' for p in doc['prefixes']] == sorted(
        by_prefix, key=lambda p: (-sums(by_prefix[p])['cents'], -len(by_prefix[p]),
                                  p.encode('cp437')))
    for p in doc['prefixes']:
        want = sums(by_prefix[p['prefix'] or ''])
        assert (p['calls'], p['seconds']) == (want['calls'], want['seconds']), p
        assert p['cost'] * 100 == want['cents'] and p['unknown_duration'] == want['calls'] - want['known']
    assert sum(p['calls'] for p in doc['prefixes']) == all_['calls']

    # The report holds the same totals and month, weekday and prefix rows.
    lines = report_lines(folder)
    assert lines[2].split()[:2] == ['Connections', str(all_['calls'])], lines[2]
    assert lines[4].split() == ['Time', 'online', hms(all_['seconds'])], lines[4]
    assert Decimal(lines[5].split()[1]) * 100 == all_['cents'], lines[5]
    if not rows:
        assert any(l.startswith('No connections') for l in lines), lines
        return
    at = lines.index('By weekday') + 2
    for day in range(7):
        want = sums([r for hour in cells[day] for r in hour])
        fields = lines[at + day].split()
        assert int(fields[1]) == want['calls'] and fields[2] == hms(want['seconds']), lines[at + day]
        assert Decimal(fields[3]) * 100 == want['cents'], lines[at + day]
    at = lines.index('By month') + 2
    months = doc['months']
    k = 0
    while k < len(months):
        m = months[k]
        want = sums(by_month.get(m['month'], []))
        fields = lines[at].split()
        if fields[1:2] == ['to']:
            # A run of three or more months without calls, one line.
            assert fields[3:] == ['no', 'calls'] and fields[0] == m['month'], lines[at]
            end = next(j for j in range(k, len(months)) if months[j]['month'] == fields[2])
            assert end - k + 1 >= 3 and all(x['calls'] == 0 for x in months[k:end + 1]), lines[at]
            k = end + 1
            at += 1
            continue
        assert fields[0] == m['month'] and int(fields[1]) == want['calls'], lines[at]
        assert fields[2] == hms(want['seconds']) and Decimal(fields[3]) * 100 == want['cents']
        assert [int(fields[4]), int(fields[5])] == [want['downloads'], want['uploads']]
        at += 1
        k += 1
    # Every line of the report fits 80 columns, as long as its figures do
    # (prices of 38 digits cannot).
    if all(len(str(x['cost'])) <= 12 for x in doc['systems']):
        assert all(len(l) <= 80 for l in lines), [l for l in lines if len(l) > 80]


rng = random.Random(1993)
with tempfile.TemporaryDirectory() as folder:
    for n in range(60):
        with open(os.path.join(folder, 'TELIX.USE'), 'wb') as f:
            f.write(make_log(rng))
        with open(os.path.join(folder, 'KORVEN.PAY'), 'wb') as f:
            f.write(TARIFF)
        args = ['/C', '/J', '/R']
        if n % 3 == 1:
            args += ['/F99-06-01', '/L2000-05-31']
        done = subprocess.run([korven, *args], cwd=folder, capture_output=True)
        assert done.returncode == 0, (n, done.returncode, done.stderr)
        try:
            check(folder)
        except AssertionError:
            print('log', n, 'args', args, file=sys.stderr)
            raise
print('ok')
