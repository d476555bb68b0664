#!/usr/bin/env python3
"""The page (/W) as a browser builds it: headless Chromium renders the page
of the example log and of generated logs, and the test checks the figures,
the bars, the columns and the table rows against the JSON document of the
same run, that names made of markup stay text, that tidy finds no error,
and that screenshots at a phone's width and a wide screen's are not blank
(they are kept under the build folder).

    page_test.py KORVEN EXAMPLES_DIR ARTEFACTS_DIR"""
import html.parser
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

korven, examples, artefacts = sys.argv[1], sys.argv[2], sys.argv[3]
chromium = shutil.which('chromium') or shutil.which('chromium-browser')
if not chromium or not shutil.which('tidy'):
    print('chromium or tidy missing: skipped')
    sys.exit(77)
os.makedirs(artefacts, exist_ok=True)

NAMES = [b'Night Owl BBS', b'<script>alert(1)</script>', b'" onmouseover="alert(2)',
         b"Caf\x82 Z\x81rich & Sons", b'The Lightning Bolt'] + \
        [b'Board %02d' % i for i in range(20)]


def generated(connections, months, seed, transfers_for=None):
    rng = random.Random(seed)
    lines = []
    for n in range(connections):
        m = rng.randrange(months)
        year, month = 93 + (10 + m) // 12, (10 + m) % 12 + 1
        date = b'%02d-%02d-%02d' % (year % 100, month, rng.randint(1, 28))
        stamp = date + b'  %02d:%02d:00  ' % (rng.randint(0, 23), rng.randint(0, 50))
        lines.append(stamp + b'Telix Usage Log Opened.')
        lines.append(stamp + b'Connected with : ' + rng.choice(NAMES))
        lines.append(stamp + b'++ At phone #  : ' + rng.choice([b'555-0142', b'1-800-555', b'999-1']))
        last = n == connections - 1
        for _ in range(transfers_for if transfers_for and last else rng.randint(0, 2)):
            lines.append(stamp + b'Download using Zmodem protocol.')
            lines.append(stamp + b'++ File : C:\\DL\\<b>F%d.ZIP' % rng.randint(0, 99))
            lines.append(stamp + b'++ Chars per second : 1600')
        lines.append(stamp + b'Elapsed time online 00:%02d:%02d' % (rng.randint(1, 59), rng.randint(0, 59)))
        lines.append(stamp + b'Telix Usage Log Closed.')
    return b'\r\n'.join(lines) + b'\r\n'


class dom(html.parser.HTMLParser):
    """What a test looks for in the document as Chromium built it."""

    def __init__(self):
        super().__init__()
        self.tags = []          # every (tag, attrs)
        self.stack = []
        self.text = {}          # data-key of a figure -> its text
        self.cells = []         # (table id, tbody class, row class, [cell texts])
        self.table = None
        self.tbody = None
        self.row = None
        self.cell = None
        self.figure = None
        self.all_text = ''      # the document's text, end to end

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if tag == 'table':
            self.table = a.get('id')
        elif tag == 'tbody':
            self.tbody = a.get('class')
        elif tag == 'tr':
            self.row = (self.table, self.tbody, a.get('class'), [])
        elif tag in ('td', 'th'):
            self.cell = ''
        elif tag == 'span' and 'value' in (a.get('class') or ''):
            self.figure = a['data-key']
            self.text[self.figure] = ''

    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.row is not None:
            self.row[3].append(self.cell)
            self.cell = None
        elif tag == 'tr' and self.row is not None:
            self.cells.append(self.row)
            self.row = None
        elif tag == 'span':
            self.figure = None
        elif tag == 'table':
            self.table = None

    def handle_data(self, data):
        self.all_text += data
        if self.cell is not None:
            self.cell += data
        if self.figure is not None:
            self.text[self.figure] += data


def rows(d, table, kind=None):
    return [r for r in d.cells if r[0] == table and r[2] == kind and r[3] and
            not any(t for t in r[3] if t in ('System', 'Month', 'Number', 'Date'))]


def not_blank(png):
    """True when the PNG's pixels are not all alike."""
    with open(png, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', png
    at, idat = 8, b''
    while at < len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IDAT':
            idat += data[at + 8:at + 8 + size]
        at += 12 + size
    return len(set(zlib.decompress(idat))) > 8


def check(folder, name, log, tariff=True, args=()):
    with open(os.path.join(folder, 'TELIX.USE'), 'wb') as f:
        f.write(log)
    pay = os.path.join(folder, 'KORVEN.PAY')
    if tariff:
        shutil.copy(os.path.join(examples, 'KORVEN.PAY'), pay)
    elif os.path.exists(pay):
        os.remove(pay)
    done = subprocess.run([korven, '/W', '/J', *args], cwd=folder, capture_output=True)
    assert done.returncode == 0, (name, done.stderr)
    page = os.path.join(folder, 'KORVEN.HTML')
    with open(os.path.join(folder, 'KORVEN.JSON'), encoding='utf-8') as f:
        doc = json.load(f)

    tidied = subprocess.run(['tidy', '-q', '-e', page], capture_output=True, text=True)
    assert tidied.returncode < 2, (name, 'tidy', tidied.stderr)

    browser = [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars']
    built = subprocess.run(browser + ['--dump-dom', 'file://' + page], capture_output=True,
                           text=True, timeout=120)
    assert built.returncode == 0 and '</html>' in built.stdout, (name, built.stderr[-500:])
    d = dom()
    d.feed(built.stdout)

    totals = doc['totals']
    assert d.text['connections'] == f"{totals['connections']:,}", name
    assert d.text['systems'] == f"{totals['systems']:,}", name
    assert d.text['cost'] == f"{totals['cost']:.2f}" or d.text['cost'] == str(totals['cost']), name
    assert d.text['downloads'] == f"{totals['downloads']:,}", name
    s = totals['seconds']
    assert d.text['seconds'] == '%02d:%02d:%02d' % (s // 3600, s // 60 % 60, s % 60), name

    rects = [a for t, a in d.tags if t == 'rect']
    systems = len(doc['systems'])
    bars = [a for a in rects if 'bar' in a['class'].split() and 'cost' in a['class'].split()]
    assert len(bars) == min(systems, 15) + (systems > 15), (name, len(bars))
    assert len([a for a in rects if 'bar' in a['class'].split() and 'time' in a['class']]) == len(bars)
    months = [m['month'] for m in doc['months']]
    dated = [m for m in months if m != 'unknown']
    periods = len(dated) if len(dated) <= 60 else len({m[:4] for m in dated})
    periods += 'unknown' in months
    columns = [a for a in rects if 'column' in a['class'].split() and 'cost' in a['class']]
    assert len(columns) == periods, (name, len(columns), periods)
    # Each bar and column carries its exact figures in a title.
    assert sum(1 for t, _ in d.tags if t == 'title') >= 2 * (len(bars) + len(columns)) + 1

    assert len(rows(d, 'systems')) == systems, name
    assert len(rows(d, 'months')) == len(months), name
    assert len(rows(d, 'unpriced')) == len(doc['unpriced']), name
    calls = rows(d, 'connections', 'call')
    assert len(calls) == min(len(doc['connections']), 5000), (name, len(calls))
    for row, con in zip(calls, doc['connections'][-5000:]):
        assert row[3][0] == con['date'] and row[3][5] == con['system'], (name, row, con['system'])

    # Markup from the log stays text: no element or attribute comes of it.
    assert [t for t, _ in d.tags if t == 'script'] == ['script'], name
    assert not any(k.startswith('on') for _, a in d.tags for k in a), name
    for n in ('<script>alert(1)</script>', '" onmouseover="alert(2)'):
        if any(c['system'] == n for c in doc['connections']):
            assert any(n in cell for r in d.cells for cell in r[3]), (name, n)

    for width, height in ((375, 2400), (1280, 2400)):
        png = os.path.join(artefacts, f'{name}-{width}.png')
        shot = subprocess.run(browser + [f'--window-size={width},{height}', f'--screenshot={png}',
                                         'file://' + page], capture_output=True, timeout=120)
        assert shot.returncode == 0 and not_blank(png), (name, width)
    return d, doc


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(examples, 'TELIX.USE'), 'rb') as f:
        check(folder, 'example', f.read())
    check(folder, 'generated', generated(2500, 26, 1))
    # More connections than the page holds, and more transfers than a row shows.
    d, doc = check(folder, 'many', generated(5200, 5, 2, transfers_for=60), tariff=False)
    assert 'The last 5,000 of 5,200 connections: 200 earlier ones are left out' in d.all_text
    last = [r for r in d.cells if r[0] == 'connections' and r[2] == 'transfer'][-51:]
    assert len(last) == 51 and 'and 10 more transfers' in last[-1][3][1], last[-1]
    assert 'No tariff file was read' in d.all_text
    # More than sixty months: one column a year.
    check(folder, 'years', generated(300, 90, 3), args=('/F93-11-01',))
print('ok')
