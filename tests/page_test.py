#!/usr/bin/env python3
"""The page (/W) as a browser builds it: headless Chromium renders the page
of the example log and of generated logs, and the test checks the figures,
the bars, the columns and the table rows against the JSON document of the
same run, that names made of markup stay text, that tidy finds no error,
and that screenshots at a phone's width and a wide screen's are not blank
(they are kept under the build folder).

    page_test.py KORVEN EXAMPLES_DIR ARTEFACTS_DIR"""
import base64
import datetime
import hashlib
import html
import html.parser
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support'))
from devtools import browser_command, devtools  # noqa: E402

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
    """The rows of a table, and of the rest of it a <details> holds."""
    return [r for r in d.cells if r[0] in (table, table + '-more') and r[2] == kind and r[3] and
            not any(t for t in r[3] if t in ('System', 'Month', 'Number', 'Date', 'Prefix'))]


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


# Run in the page as the browser lays it out: every text of a chart that is
# shown lies inside its chart, overlaps no other and no bar, is whole and
# at least 10 pixels high; and the document is no wider than the window.
LAYOUT_CHECK = r"""
(function () {
  var problems = [], doc = document.documentElement;
  if (doc.scrollWidth > window.innerWidth + 0.5)
    problems.push('document ' + doc.scrollWidth + ' wide in ' + window.innerWidth);
  function meets(a, b) {
    return a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
           a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  }
  document.querySelectorAll('figure.chart').forEach(function (fig) {
    var box = fig.getBoundingClientRect(), texts = [], bars = [];
    if (box.right > window.innerWidth + 0.5) problems.push(fig.id + ': wider than the window');
    fig.querySelectorAll('.bn,.bv,.bk,.yt,.cv,.xl,.hd,.hl').forEach(function (e) {
      var r = e.getBoundingClientRect();
      if (getComputedStyle(e).display === 'none' || r.width === 0 || !e.textContent) return;
      texts.push([e, r]);
    });
    fig.querySelectorAll('.b,.hc').forEach(function (e) {
      var r = e.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) bars.push(r);
    });
    texts.forEach(function (t, i) {
      var e = t[0], r = t[1], what = fig.id + ' "' + e.textContent + '"';
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 ||
          r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5)
        problems.push(what + ' leaves its chart');
      if (!e.classList.contains('bn') && e.scrollWidth > e.clientWidth + 1 &&
          getComputedStyle(e).overflow === 'hidden')
        problems.push(what + ' is cut');
      if (parseFloat(getComputedStyle(e).fontSize) < 12) problems.push(what + ' is too small');
      for (var j = i + 1; j < texts.length; j++)
        if (meets(r, texts[j][1]))
          problems.push(what + ' overlaps "' + texts[j][0].textContent + '"');
      bars.forEach(function (b) { if (meets(r, b)) problems.push(what + ' lies on a bar'); });
    });
  });
  // No text is shown under 12 pixels.
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var el = node.parentElement;
    if (!node.textContent.trim() || !el || el.closest('details:not([open])') ||
        getComputedStyle(el).display === 'none' || el.getClientRects().length === 0) continue;
    if (parseFloat(getComputedStyle(el).fontSize) < 12)
      problems.push('"' + node.textContent.trim().slice(0, 30) + '" is under 12 px');
  }
  // No figure, date, time, number or heading word breaks inside itself.
  document.querySelectorAll('td, th, .figures .value').forEach(function (e) {
    if (e.matches('td[data-label="System"], td[data-label="Settings"], tr.transfer td') ||
        !e.textContent.trim() || getComputedStyle(e).display === 'none') return;
    var range = document.createRange(), tops = {};
    range.selectNodeContents(e);
    Array.prototype.forEach.call(range.getClientRects(), function (r) {
      if (r.width > 0) tops[Math.round(r.top)] = true;
    });
    if (Object.keys(tops).length > 1)
      problems.push('"' + e.textContent.trim().slice(0, 40) + '" breaks across lines');
  });
  return JSON.stringify(problems);
})()
"""

BROWSER = browser_command(chromium)
WIDTHS = (320, 390, 768, 1040, 1280, 2560)


def check(folder, name, log, tariff=True, args=(), currency=None):
    with open(os.path.join(folder, 'TELIX.USE'), 'wb') as f:
        f.write(log)
    pay = os.path.join(folder, 'KORVEN.PAY')
    named = None  # the money the tariff names
    if tariff:
        with open(os.path.join(examples, 'KORVEN.PAY'), 'rb') as f:
            rates = f.read()
        if currency is not None:
            rates = rates.replace(b'//@currency', b'// was //@currency') + b'//@currency ' + currency + b'\n'
        with open(pay, 'wb') as f:
            f.write(rates)
        currencies = re.findall(rb'^//@currency (\S+)\r?$', rates, re.M)
        named = currencies[-1].decode('cp437') if currencies else None
    elif os.path.exists(pay):
        os.remove(pay)
    done = subprocess.run([korven, '/W', '/J', *args], cwd=folder, capture_output=True)
    assert done.returncode == 0, (name, done.stderr)
    page = os.path.join(folder, 'KORVEN.HTML')
    with open(os.path.join(folder, 'KORVEN.JSON'), encoding='utf-8') as f:
        doc = json.load(f)

    tidied = subprocess.run(['tidy', '-q', '-e', page], capture_output=True, text=True)
    assert tidied.returncode < 2, (name, 'tidy', tidied.stderr)

    built = subprocess.run(BROWSER + ['--dump-dom', 'file://' + page], capture_output=True,
                           text=True, timeout=120)
    assert built.returncode == 0 and '</html>' in built.stdout, (name, built.stderr[-500:])
    d = dom()
    d.feed(built.stdout)

    totals = doc['totals']
    assert d.text['connections'] == str(totals['connections']), name
    assert d.text['systems'] == str(totals['systems']), name
    assert d.text['cost'] == f"{totals['cost']:.2f}" or d.text['cost'] == str(totals['cost']), name
    assert d.text['downloads'] == str(totals['downloads']), name
    s = totals['seconds']
    assert d.text['seconds'] == '%02d:%02d:%02d' % (s // 3600, s // 60 % 60, s % 60), name
    assert doc['currency'] == named, (name, doc['currency'])
    if named:
        assert 'cost in ' + named in d.all_text, name

    def classes(a):
        return (a.get('class') or '').split()
    spans = [a for t, a in d.tags if t == 'span' and 'b' in classes(a)]
    charts = {a.get('id'): a for t, a in d.tags if t == 'figure'}
    if totals['connections'] == 0:
        assert not spans and not charts, (name, 'charts of nothing')
        assert 'No connections' in d.all_text, name
        return d, doc
    systems = len(doc['systems'])
    bars = [a for a in spans if 'cost' in classes(a) and a['data-key'] in
            {x['system'] for x in doc['systems']}]
    months = [m['month'] for m in doc['months']]
    dated = [m for m in months if m != 'unknown']
    years = len({m[:4] for m in dated})
    # By month, a run of three or more months without calls is one mark.
    calls_of = {m['month']: m['calls'] for m in doc['months']}
    marks, k = 0, 0
    while k < len(dated):
        j = k
        while j < len(dated) and calls_of[dated[j]] == 0:
            j += 1
        if j - k >= 3:
            marks, k = marks + 1, j
        else:
            marks, k = marks + 1, k + 1
    periods = marks if len(dated) <= 60 else years
    periods += 'unknown' in months
    if len(dated) <= 60 and years >= 2:
        periods += years  # charted by month, the years too
    cost_spans = [a for a in spans if 'cost' in classes(a)]
    # The fifteen systems of each chart by what it measures; the others are
    # said under the chart, not drawn.
    assert len(cost_spans) == min(systems, 15) + periods, (name, len(cost_spans))
    if systems > 15:
        assert 'and %d other systems' % (systems - 15) in d.all_text, name
    time_spans = [a for a in spans if 'time' in classes(a)]
    assert len(time_spans) == len(cost_spans), name
    # Each bar and column carries its exact figures in a title.
    titled = [a for t, a in d.tags if a.get('title') and t == 'div']
    assert len(titled) >= 2 * len(cost_spans), name
    # The weekdays' cells hold the JSON's counts.
    cells = {a['data-key']: int(a['data-calls']) for t, a in d.tags if 'hc' in classes(a)}
    assert len(cells) == 7 * 24, name
    for day, hours in enumerate(doc['calls_by_weekday_hour']):
        for hour, calls in enumerate(hours):
            assert cells[f'{day}-{hour}'] == calls, (name, day, hour)
    assert sum(map(sum, doc['calls_by_weekday_hour'])) + doc['calls_without_weekday_hour'] == \
        totals['connections'], name

    assert len(rows(d, 'systems')) == systems, name
    assert len(rows(d, 'months')) == len(months), name
    assert len(rows(d, 'prefixes')) == len(doc['prefixes']), name
    assert len(rows(d, 'unpriced')) == len(doc['unpriced']), name
    calls = rows(d, 'connections', 'call')
    assert len(calls) == min(len(doc["connections"]), 1000), (name, len(calls))
    # Every row of the connections has a cell under each heading, and a
    # row of transfers spans them all but the first.
    headings = [r[3] for r in d.cells if r[0] == 'connections' and r[1] is None][0]
    assert headings[0] == 'Date', (name, headings)
    for row in calls:
        assert len(row[3]) == len(headings), (name, len(row[3]), len(headings))
    spans = {a.get('colspan') for t, a in d.tags if t == 'td' and a.get('colspan')}
    assert spans <= {str(len(headings) - 1)}, (name, spans)
    for row, con in zip(calls, doc['connections'][-1000:]):
        assert row[3][0] == con['date'] and row[3][5] == con['system'], (name, row, con['system'])

    # Markup from the log stays text: no element or attribute comes of it.
    assert [t for t, _ in d.tags if t == 'script'] == ['script'], name
    assert not any(k.startswith('on') for _, a in d.tags for k in a), name
    for n in ('<script>alert(1)</script>', '" onmouseover="alert(2)'):
        if any(c['system'] == n for c in doc['connections']):
            assert any(n in cell for r in d.cells for cell in r[3]), (name, n)
    return d, doc


def look(browser, folder, name, widths=WIDTHS):
    """The layout at each width, and a screenshot of it to look at."""
    page = os.path.join(folder, 'KORVEN.HTML')
    for width in widths:
        browser.open('file://' + page, width)
        assert browser.evaluate('window.innerWidth') == width, (name, width)
        problems = json.loads(browser.evaluate(LAYOUT_CHECK))
        assert not problems, (name, width, problems[:8])
        png = os.path.join(artefacts, f'{name}-{width}.png')
        browser.screenshot(png, width)
        assert not_blank(png), (name, width)


def spanning(months, seed):
    """A log of calls in every month of months from November 1993, some
    months far dearer than others, at every hour of the week."""
    rng = random.Random(seed)
    lines = []
    for m in range(months):
        year, month = 1993 + (10 + m) // 12, (10 + m) % 12 + 1
        for n in range(rng.choice([1, 2, 3, 12]) if m not in (0, months - 1) else 2):
            date = b'%02d-%02d-%02d' % (year % 100, month, rng.randint(1, 28))
            stamp = date + b'  %02d:%02d:00  ' % (rng.randint(0, 23), rng.randint(0, 50))
            lines.append(stamp + b'Telix Usage Log Opened.')
            lines.append(stamp + b'Connected with : ' + rng.choice(NAMES))
            lines.append(stamp + b'++ At phone #  : ' + rng.choice([b'555-0142', b'1-800-555', b'999-1', b'']))
            lines.append(stamp + b'Elapsed time online %02d:%02d:%02d' %
                         (rng.choice([0, 0, 1, 5]), rng.randint(1, 59), rng.randint(0, 59)))
            lines.append(stamp + b'Telix Usage Log Closed.')
    return b'\r\n'.join(lines) + b'\r\n'


browser = devtools(BROWSER)
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(examples, 'TELIX.USE'), 'rb') as f:
        example = f.read()
    check(folder, 'example', example)
    look(browser, folder, 'example', (390, 1280))
    # The policy lets the page's own script run, by its hash, and nothing
    # else; the icon is a data: address, so no other request is made.
    with open(os.path.join(folder, 'KORVEN.HTML'), 'rb') as f:
        text = f.read()
    script = re.search(rb'<script>(.*?)</script>', text, re.S).group(1)
    policy = re.search(rb'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', text).group(1)
    digest = base64.b64encode(hashlib.sha256(script).digest())
    assert policy == b"default-src 'none'; script-src 'sha256-" + digest + \
        b"'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'", policy
    assert b'<link rel="icon" href="data:,">' in text
    heading = 'document.querySelector("table.sortable th[data-sort]")'
    browser.open('file://' + os.path.join(folder, 'KORVEN.HTML'), 1280)
    browser.evaluate(heading + '.click(), 1')
    assert browser.evaluate(heading + '.getAttribute("aria-sort")') == 'descending', 'no sorting'
    # And from the keyboard: the heading takes the focus, Enter sorts the other way.
    assert browser.evaluate(heading + '.tabIndex') == 0, 'a sort heading takes no focus'
    browser.evaluate(heading + '.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter"})), 1')
    assert browser.evaluate(heading + '.getAttribute("aria-sort")') == 'ascending', 'no sorting by keyboard'
    # A range without calls says so, and charts nothing.
    d, doc = check(folder, 'no-calls', example, args=('/F94-04-10',))
    assert 'No connections from 1994-04-10' in d.all_text
    look(browser, folder, 'no-calls', (320, 1280))
    # One month to more than twenty years, at every width; the money named.
    for months in (1, 16, 60, 61, 150, 245):
        check(folder, f'months-{months}', spanning(months, months), currency=b'EUR')
        look(browser, folder, f'months-{months}')
    check(folder, 'generated', generated(2500, 26, 1))
    # More connections than the page holds, and more transfers than a row shows.
    d, doc = check(folder, 'many', generated(5200, 5, 2, transfers_for=60), tariff=False)
    assert 'The last 1000 of 5200 connections: 4200 earlier ones are left out' in d.all_text
    # A call's transfers are one line, the first 50 of them and a count.
    last = [r for r in d.cells if r[0] == 'connections' and r[2] == 'transfer'][-1]
    assert last[3][1].count(' cps') == 50 and 'and 10 more transfers' in last[3][1], last
    assert 'No tariff file was read' in d.all_text
    look(browser, folder, 'many', (390, 1280))
    # Twenty years of 300 systems, many calls unpriced: at every width from
    # a phone's to a wide screen's, no figure breaks, nothing overlaps or
    # leaves its chart, and the page is never wider than the window.
    rng = random.Random(20)
    lines = []
    for n in range(3000):
        day = datetime.date(1990, 1, 1) + datetime.timedelta(days=rng.randrange(20 * 365))
        stamp = day.strftime('%y-%m-%d').encode() + b'  %02d:%02d:00  ' % (rng.randint(0, 23), rng.randint(0, 50))
        lines += [stamp + b'Telix Usage Log Opened.',
                  stamp + b'Connected with : Crystal Valley BBS %d' % rng.randrange(300),
                  stamp + b'++ At phone #  : ' + rng.choice([b'555-0142', b'1-800-555', b'777-1234']),
                  stamp + b'Elapsed time online %02d:%02d:%02d' % (rng.choice([0, 1, 9]), rng.randint(1, 59), rng.randint(0, 59)),
                  stamp + b'Telix Usage Log Closed.']
    def sweep(name):
        page = 'file://' + os.path.join(folder, 'KORVEN.HTML')
        for width in list(range(320, 1401, 10)) + list(range(1440, 2561, 40)):
            browser.open(page, width)
            problems = json.loads(browser.evaluate(LAYOUT_CHECK))
            assert not problems, (name, width, problems[:8])
    # One day of calls, and one year.
    one_day = b'\r\n'.join(l for l in generated(12, 1, 4).split(b'\r\n') if l) + b'\r\n'
    one_day = re.sub(rb'^\d\d-\d\d-\d\d', b'95-06-01', one_day, flags=re.M)
    check(folder, 'one-day', one_day)
    sweep('one-day')
    check(folder, 'one-year', generated(765, 12, 3))
    sweep('one-year')
    check(folder, 'twenty-years', b'\r\n'.join(lines) + b'\r\n', currency=b'Drachmen')
    sweep('twenty-years')
    look(browser, folder, 'twenty-years', (390, 1040))
    # A gap of years is one mark in the month chart, not 38 empty slots.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'e2e', 'report_of_years',
                           'TELIX.USE'), 'rb') as f:
        d, doc = check(folder, 'gap', f.read())
    with open(os.path.join(folder, 'KORVEN.HTML'), 'rb') as f:
        assert f.read().count(b'title="1994-04 to 1997-05: no calls"') == 2, 'no gap marked'
    look(browser, folder, 'gap', (320, 1280))
    # In dark mode the page takes its dark colours, and lays out as well.
    browser.call('Emulation.setEmulatedMedia', session=True,
                 features=[{'name': 'prefers-color-scheme', 'value': 'dark'}])
    look(browser, folder, 'twenty-years-dark', (390, 1280))
    paper = browser.evaluate('getComputedStyle(document.body).backgroundColor')
    assert paper == 'rgb(21, 25, 31)', ('dark mode paper', paper)
    browser.call('Emulation.setEmulatedMedia', session=True, features=[])
    # A year of calls prints on at most 30 A4 pages: the connections are a
    # compact table there, one line each.
    check(folder, 'year', generated(765, 12, 3))
    pdf = os.path.join(artefacts, 'year.pdf')
    subprocess.run(BROWSER + ['--no-pdf-header-footer', '--print-to-pdf=' + pdf,
                              'file://' + os.path.join(folder, 'KORVEN.HTML')],
                   capture_output=True, timeout=120)
    with open(pdf, 'rb') as f:
        pages = len(re.findall(rb'/Type\s*/Page[^s]', f.read()))
    assert 0 < pages <= 30, ('year printed on', pages, 'pages')
browser.close()
print('ok')
