#!/usr/bin/env python3
"""korven in the browser (make web) as a user meets it: headless Chromium opens
the page from a local web server, a script the test adds to a copy of the
page gives it files and ticks, and every file it offers for download (one
by one and in its zip), and the text of its messages, must be what the
native binary writes and says for the same files and switches, byte for
byte, run as `korven /$TARIFF SWITCHES -- LOG...` in a folder that holds the
files under the names the page gives them. The cases: the example; a log
without a tariff, then priced with the example's; the tariff chosen before
the log; files told apart by what they hold (KORVEN.PAY.txt, invoice.PAY, a
PDF); an empty log; the page's own kept log fed back with the purge, and a
log named like an output; three overlapping copies of a log, given in a
shuffled order; a tick changed after a run; a Stop during a 100 MB run; a
first day after the last; remembered ticks; sorting in the inline report;
and generated logs and tariffs, damaged and empty ones among them. Every
text's contrast is computed, in light and dark mode. The page may make no
request but for itself. Screenshots at 390 and 1280 pixels, before, during
and after a run and of each error, are kept in the artefacts folder.

    web_test.py KORVEN PAGE EXAMPLES_DIR ARTEFACTS_DIR"""
import base64
import functools
import http.server
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'support'))
from devtools import browser_command, devtools  # noqa: E402

korven, page, examples, artefacts = sys.argv[1:5]
chromium = shutil.which('chromium') or shutil.which('chromium-browser')
if not chromium or not os.path.exists(page):
    print('chromium or the page (make web) missing: skipped')
    sys.exit(77)
os.makedirs(artefacts, exist_ok=True)

# Added to the copy of the page, before its own script: every blob the page
# makes a link of is kept by its address, and the test's helpers.
HOOK = r"""<script>
(() => {
  const made = new Map(), make = URL.createObjectURL;
  URL.createObjectURL = (blob) => { const url = make.call(URL, blob); made.set(url, blob); return url; };
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const b64 = (u8) => { let s = ''; for (let i = 0; i < u8.length; i += 32768)
    s += String.fromCharCode.apply(null, u8.subarray(i, i + 32768)); return btoa(s); };
  const $ = (id) => document.getElementById(id);
  // While holding, the end of a run is kept from the page until released:
  // the page can be looked at while it runs, however fast the run is.
  const held = [];
  const Real = window.Worker;
  window.Worker = class extends Real {
    set onmessage(take) {
      super.onmessage = (e) => { if (window.__test.holding && e.data.kind === 'done') held.push(() => take(e)); else take(e); };
    }
  };
  window.__test = {
    holding: false,
    release() { this.holding = false; held.splice(0).forEach((f) => f()); },
    tick(ticks) {
      for (const id of ['purge', 'csv', 'json', 'check']) $(id).checked = !!ticks[id];
      $('from').value = ticks.from || '';
      $('to').value = ticks.to || '';
    },
    clear() { $('clear').click(); },
    // Files as the user gives them, at once; a file of repeat times its
    // data is made of that many parts.
    give(files) {
      const t = new DataTransfer();
      for (const f of files) {
        const data = bytes(f.data);
        t.items.add(new File(Array(f.repeat || 1).fill(data), f.name));
      }
      $('files').files = t.files;
      $('files').dispatchEvent(new Event('change'));
    },
    async blob(url) { return b64(new Uint8Array(await made.get(url).arrayBuffer())); },
    async collect() {
      const out = {};
      for (const a of document.querySelectorAll('#downloads a'))
        out[a.download] = b64(new Uint8Array(await made.get(a.href).arrayBuffer()));
      const zip = $('zip');
      return { outputs: out, messages: $('messages').textContent,
               zip: zip.href && !zip.hidden ? b64(new Uint8Array(await made.get(zip.href).arrayBuffer())) : null,
               zipName: zip.download,
               status: document.body.dataset.status, state: document.body.dataset.state,
               words: $('status').textContent,
               notes: Array.from($('notes').children, (li) => li.textContent),
               logsRead: Array.from($('logs-read').children, (li) => li.textContent),
               described: Array.from(document.querySelectorAll('#downloads li'), (li) => li.textContent) };
    },
  };
})();
</script>
"""

# Every text's contrast against what lies under it (WCAG's formula): each
# element with text of its own, visible, not a disabled control; its colour
# over the first background found going up, the page's canvas last.
CONTRAST = r"""(() => {
  const rgba = (c) => { const m = c.match(/[\d.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
  const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
  const low = [];
  for (const el of document.querySelectorAll('body *')) {
    if (!Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '')) continue;
    if (el.closest('[hidden]') || el.disabled || el.closest('script, style') || el.getClientRects().length === 0) continue;
    let bg = null;
    for (let e = el; e && !bg; e = e.parentElement) {
      const c = rgba(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) bg = c;
    }
    bg = bg || rgba(getComputedStyle(document.body).backgroundColor);
    const fg = over(rgba(getComputedStyle(el).color), bg);
    const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
    const ratio = (a + 0.05) / (b + 0.05);
    if (ratio < 4.5) low.push(el.tagName + (el.id ? '#' + el.id : '') + ' "' + el.textContent.trim().slice(0, 40) + '" ' + ratio.toFixed(2));
  }
  return low;
})()"""


class logged(http.server.SimpleHTTPRequestHandler):
    requests = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        logged.requests.append(self.path)
        super().do_GET()


fails = []
if os.path.getsize(page) > 2 << 20:
    fails.append('the page is %d bytes, more than 2 MB' % os.path.getsize(page))

served = tempfile.mkdtemp()
with open(page, encoding='utf-8') as f:
    text = f.read()
at = text.index('<script type="text/plain" id="korven-module">')
with open(os.path.join(served, 'korven.html'), 'w', encoding='utf-8') as f:
    f.write(text[:at] + HOOK + text[at:])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                         functools.partial(logged, directory=served))
threading.Thread(target=server.serve_forever, daemon=True).start()
url = 'http://127.0.0.1:%d/korven.html' % server.server_address[1]

NAMES = [b'Night Owl BBS', b'Software Creations', b'The\tWell', b'X', b'Board with a long name, past seventeen']
PHONES = [b'555-0142', b'1-800-555-0199', b'44 171 555', b'556-1234', b'', b'#']


def generated_log(rng):
    two = lambda n: b'%02d' % rng.randrange(n)
    end = rng.choice([b'\r\n', b'\n'])
    out = []

    def line(entry):
        out.append(b'94-0' + bytes([0x31 + rng.randrange(3)]) + b'-' + b'%02d' % rng.randint(1, 28) +
                   b'  ' + two(24) + b':' + two(60) + b':' + two(60) + b'  ' + entry + end)
    for _ in range(rng.randint(1, 6)):
        line(b'Telix Usage Log Opened.')
        for _ in range(rng.randrange(5)):
            line(b'Connected with : ' + rng.choice(NAMES))
            if rng.randrange(5):
                line(b'++ At phone #  : ' + rng.choice(PHONES))
            for _ in range(rng.randrange(3)):
                line(rng.choice([b'Download', b'Upload']) + b' using Zmodem protocol.')
                line(b'++ File : C:\\DL\\F%d.ZIP' % rng.randrange(100))
                line(b'++ Chars per second : %d' % rng.randrange(70000))
            k = rng.randrange(4)
            if k == 0:
                line(b'Hangup command selected.')
            elif k == 1:
                line(b'Elapsed time online 00:' + two(60) + b':' + two(60))
        if rng.randrange(6) == 0:
            out.append(bytes(rng.randrange(256) for _ in range(rng.randrange(200))))
        if rng.randrange(3):
            line(b'Exiting Telix.')
        if rng.randrange(6):
            line(b'Telix Usage Log Closed.')
    return b''.join(out)


def generated_tariff(rng):
    lines = [b'Prefix Begin End First minutes Increment']
    if rng.randrange(3) == 0:
        lines.append(b'//@currency EUR')
    if rng.randrange(3) == 0:
        lines.append(b'//@days Mo-Fr')
    for prefix in (b'555-', b'1-', b'44-', b'556-'):
        if rng.randrange(4):
            lines.append(prefix + b' 08:00 18:00 1 0.%02d 1 0.%02d' % (rng.randrange(100), rng.randrange(100)))
            lines.append(prefix + b' 18:00 08:00 1 0.%02d 1 0.%02d' % (rng.randrange(100), rng.randrange(100)))
    if rng.randrange(4) == 0:
        lines.append(b'//@nonsense')
    return b'\r\n'.join(lines) + b'\r\n'


STAMPED = re.compile(rb'(?:^|[\r\n])(\d\d)-(\d\d)-(\d\d)  (\d\d):(\d\d):(\d\d)  ')


def first_stamp(data):
    m = STAMPED.search(data[:65536])
    return ((b'19' if m.group(1) >= b'80' else b'20') + b''.join(m.groups())).decode() if m else ''


def free(name, taken):
    stem, dot, ext = name.rpartition('.')
    stem, ext = (stem, '.' + ext) if dot and stem else (name, '')
    n = 0
    while True:
        candidate = name if n == 0 else '%s-%d%s' % (stem, n, ext)
        if candidate.upper() not in taken:
            return candidate
        n += 1


OUTPUTS = [('TLC', '/T', None), ('STT', '/S', None), ('USE', '/P', 'purge'), ('TRS', '/D', 'purge'),
           ('CSV', '/C', 'csv'), ('JSON', '/J', 'json'), ('RPT', '/R', None), ('HTML', '/W', None)]


def page_run(logs, tariff, ticks):
    """What the page is to run: the files under the names it gives them, and
    korven's arguments. logs: {name: bytes}, or (name, bytes) pairs, in the
    order given; tariff: (name, bytes) or None."""
    given = list(logs.items()) if isinstance(logs, dict) else logs
    order = sorted(given, key=lambda f: (first_stamp(f[1]) == '', first_stamp(f[1]), f[0]))
    taken = set() if tariff else {'KORVEN.PAY'}
    files, names = {}, []
    for name, data in order + ([tariff] if tariff else []):
        name = free(name, taken)
        taken.add(name.upper())
        files[name] = data
        names.append(name)
    args = ['/$' + names[-1]] if tariff else []
    for ext, switch, tick in OUTPUTS:
        if tick and not ticks.get(tick):
            continue
        usual = 'KORVEN.' + ext
        name = free(usual, taken)
        taken.add(name.upper())
        if tick == 'purge' or name != usual:
            args.append(switch + name)
        elif switch not in ('/T', '/S'):
            args.append(switch)
    if ticks.get('check'):
        args.append('/V')
    if ticks.get('from'):
        args.append('/F' + ticks['from'])
    if ticks.get('to'):
        args.append('/L' + ticks['to'])
    return files, args + ['--'] + names[:len(order)]


def said(data):
    """korven's messages as the page shows them: valid UTF-8 as UTF-8, every
    other byte as code page 437."""
    out, i = [], 0
    while i < len(data):
        c = data[i]
        n = 2 if 0xC2 <= c <= 0xDF else 3 if 0xE0 <= c <= 0xEF else 4 if 0xF0 <= c <= 0xF4 else 0
        if c < 0x80:
            out.append(chr(c))
            i += 1
            continue
        if n and i + n <= len(data):
            try:
                out.append(data[i:i + n].decode('utf-8'))
                i += n
                continue
            except UnicodeDecodeError:
                pass
        out.append(bytes([c]).decode('cp437'))
        i += 1
    return ''.join(out)


def native(files, args):
    """What the command line writes and says: {name: bytes}, messages, status."""
    folder = tempfile.mkdtemp()
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    run = subprocess.run([korven] + args, cwd=folder, capture_output=True)
    outputs = {}
    for name in os.listdir(folder):
        if name not in files and not name.startswith('.'):
            with open(os.path.join(folder, name), 'rb') as f:
                outputs[name] = f.read()
    shutil.rmtree(folder)
    return outputs, run.stderr + run.stdout, run.returncode


browser = devtools(browser_command(chromium))
browser.call('Network.enable', session=True)
browser.call('Runtime.enable', session=True)
browser.call('Log.enable', session=True)


def evaluate(expression):
    reply = browser.call('Runtime.evaluate', session=True, expression=expression,
                         awaitPromise=True, returnByValue=True)
    assert 'exceptionDetails' not in reply, reply['exceptionDetails']
    return reply['result'].get('value')


def finished():
    """Waits for the run (or the files' reading) to end; what the page shows."""
    deadline = time.time() + 120
    while time.time() < deadline:
        state = evaluate('document.body.dataset.state')
        if state in ('done', 'failed', 'waiting', 'stopped') and evaluate('document.body.dataset.report') != 'loading':
            return evaluate('window.__test.collect()')
        time.sleep(0.05)
    raise AssertionError('no run ended in two minutes')


def compare(what, got, files, args):
    want, messages, status = native(files, args)
    outputs = {name: base64.b64decode(data) for name, data in got['outputs'].items()}
    if sorted(outputs) != sorted(want):
        fails.append(f'{what}: the page offers {sorted(outputs)}, the command line writes {sorted(want)}')
    for name in sorted(set(outputs) & set(want)):
        if outputs[name] != want[name]:
            fails.append(f'{what}: {name} differs from the command line\'s')
    if got['messages'] != said(messages):
        fails.append(f'{what}: the messages differ:\n{got["messages"]!r}\n{said(messages)!r}')
    if got['status'] != str(0 if status == 0 else 255):
        fails.append(f'{what}: status {got["status"]}, the command line\'s {status}')
    if outputs:
        if not got['zip'] or not got['zipName'].endswith('.zip'):
            fails.append(f'{what}: no zip of the outputs')
        else:
            with zipfile.ZipFile(io.BytesIO(base64.b64decode(got['zip']))) as z:
                if z.testzip() is not None or sorted(z.namelist()) != sorted(outputs):
                    fails.append(f'{what}: the zip holds {z.namelist()}')
                for name in z.namelist():
                    if z.getinfo(name).compress_type != zipfile.ZIP_STORED or z.read(name) != outputs.get(name):
                        fails.append(f'{what}: {name} in the zip differs from its download')
    return want


def give(files, ticks=None, clear=True, repeat=1):
    """Gives the files (name: bytes) as a user chooses them, after Clear
    unless told; waits for what the page does."""
    if clear:
        evaluate('window.__test.clear()')
    if ticks is not None:
        evaluate('window.__test.tick(%s)' % json.dumps(ticks))
    pairs = files.items() if isinstance(files, dict) else files
    evaluate('window.__test.give(%s)' % json.dumps(
        [{'name': n, 'data': base64.b64encode(d).decode(), 'repeat': repeat} for n, d in pairs]))
    return finished()


def shot(name, widths=(390, 1280)):
    time.sleep(0.5)  # for the report's frame to be drawn
    for width in widths:
        browser.resize(width)
        time.sleep(0.3)
        browser.screenshot(os.path.join(artefacts, 'web-%d-%s.png' % (width, name)), width)
    browser.resize(1280)


def contrast(what, dark_shot=None):
    for scheme in ('light', 'dark'):
        browser.call('Emulation.setEmulatedMedia', session=True,
                     features=[{'name': 'prefers-color-scheme', 'value': scheme}])
        for low in evaluate(CONTRAST):
            fails.append(f'{what}, {scheme} mode: contrast under 4.5:1: {low}')
        if scheme == 'dark' and dark_shot:
            shot(dark_shot)
    browser.call('Emulation.setEmulatedMedia', session=True, features=[])


def expect(what, got, phrase, where='words'):
    found = got[where] if where == 'words' else ' | '.join(got[where])
    if phrase not in found:
        fails.append(f'{what}: the page says {found!r}, not {phrase!r}')


with open(os.path.join(examples, 'TELIX.USE'), 'rb') as f:
    example_log = f.read()
with open(os.path.join(examples, 'KORVEN.PAY'), 'rb') as f:
    example_tariff = f.read()
EXAMPLE = {'TELIX.USE': example_log}
EX_TARIFF = ('KORVEN.PAY', example_tariff)

policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', text).group(1)
for rule in ("default-src 'none'", "form-action 'none'", "base-uri 'none'"):
    if rule not in policy:
        fails.append('the page\'s policy has no ' + rule)

browser.open(url, 1280)
evaluate('localStorage.clear()')
browser.open(url, 1280)
shot('before')

# The example, by its button, every tick on.
ALL = {'purge': True, 'csv': True, 'json': True, 'check': True}
evaluate('window.__test.tick(%s)' % json.dumps(ALL))
evaluate('document.getElementById("example").click()')
got = finished()
files, args = page_run(EXAMPLE, EX_TARIFF, ALL)
example_outputs = compare('the example', got, files, args)
if len(got['described']) != len(example_outputs) or not all(': ' in d for d in got['described']):
    fails.append('the example: a download without its line on what it is: %r' % got['described'])
shot('after')
contrast('after the example', 'after-dark')

# The inline report sorts: its script runs in the frame (a frame of its
# own, apart from the page).
frames = browser.frames()
if not frames:
    evaluate('window.__test.tick(%s)' % json.dumps(ALL))
    evaluate('document.getElementById("example").click()')
    finished()
    frames = browser.frames()
if not frames:
    fails.append('the report is not shown in a frame')
else:
    reply = browser.call('Runtime.evaluate', session=frames[-1], returnByValue=True, expression=(
        'const th = document.querySelector("th[data-sort]"); th.click(); th.getAttribute("aria-sort")'))
    if reply['result'].get('value') not in ('ascending', 'descending'):
        fails.append('the inline report does not sort when a heading is clicked')

# A tick changed after a run runs again at once, on the same files.
evaluate('window.__test.tick({})')
evaluate('document.getElementById("csv").click()')
got = finished()
compare('a tick changed', got, *page_run(EXAMPLE, EX_TARIFF, {'csv': True}))

# The ticks come back on the next visit.
browser.open(url, 1280)
if evaluate('document.getElementById("csv").checked') is not True or \
        evaluate('document.getElementById("json").checked') is not False:
    fails.append('the ticks of the last visit are not remembered')

# A log without a tariff, then priced with the example's.
log = generated_log(random.Random(1))
got = give({'calls.use': log}, {'check': True})
compare('no tariff', got, *page_run({'calls.use': log}, None, {'check': True}))
expect('no tariff', got, 'No tariff was given: every price is 0. Add a tariff file, or price with the example\'s')
shot('no-tariff')
if evaluate('document.getElementById("price-example").hidden'):
    fails.append('no tariff: no button to price with the example tariff')
evaluate('document.getElementById("price-example").click()')
got = finished()
compare('priced with the example tariff', got, *page_run({'calls.use': log}, EX_TARIFF, {'check': True}))

# The tariff chosen first, then the log: they add up.
got = give({'KORVEN.PAY': example_tariff}, {})
expect('the tariff alone', got, 'KORVEN.PAY is the tariff: now choose the usage log')
got = give({'TELIX.USE': example_log}, clear=False)
compare('the tariff first', got, *page_run(EXAMPLE, EX_TARIFF, {}))
expect('the tariff first', got, 'priced with KORVEN.PAY')

# Told apart by what they hold, not by their names.
got = give({'KORVEN.PAY.txt': example_tariff, 'TELIX.USE': example_log}, {})
compare('KORVEN.PAY.txt', got, *page_run(EXAMPLE, ('KORVEN.PAY.txt', example_tariff), {}))
invoice = b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Type /Catalog >> endobj\n' + bytes(range(256))
got = give({'invoice.PAY': invoice, 'KORVEN.PAY': example_tariff, 'TELIX.USE': example_log}, {})
compare('invoice.PAY', got, *page_run(EXAMPLE, EX_TARIFF, {}))
expect('invoice.PAY', got, 'invoice.PAY is not read: KORVEN.PAY is the tariff', 'notes')
got = give({'invoice.pdf': invoice, 'TELIX.USE': example_log}, {})
compare('invoice.pdf', got, *page_run(EXAMPLE, None, {}))
expect('invoice.pdf', got, 'invoice.pdf is neither a usage log nor a tariff: not read', 'notes')
shot('neither')
contrast('with a note')

# An empty log.
got = give({'TELIX.USE': b'', 'KORVEN.PAY': example_tariff}, {})
compare('an empty log', got, *page_run({'TELIX.USE': b''}, EX_TARIFF, {}))
expect('an empty log', got, 'TELIX.USE is empty (0 bytes)', 'notes')

# The page's own kept log fed back with the purge; a log named like the listing.
kept = example_outputs['KORVEN.USE']
got = give({'KORVEN.USE': kept, 'KORVEN.PAY': example_tariff}, {'purge': True})
compare('its own kept log', got, *page_run({'KORVEN.USE': kept}, EX_TARIFF, {'purge': True}))
if 'KORVEN-1.USE' not in got['outputs']:
    fails.append('its own kept log: the kept log is not written as KORVEN-1.USE')
expect('its own kept log', got, 'A file chosen is named KORVEN.USE, so korven writes the kept as KORVEN-1.USE', 'notes')
got = give({'korven.tlc': example_log}, {})
compare('a log named like the listing', got, *page_run({'korven.tlc': example_log}, None, {}))
got = give({'KORVEN.PAY': example_log}, {})
compare('a log named like the tariff', got, *page_run({'KORVEN.PAY': example_log}, None, {}))

# Names and messages outside ASCII: UTF-8 names, code page 437 in the log.
cafe = example_log + b'94-02-01  10:00:00  Connected with : Caf\x82 \x84 BBS\r\n'
got = give({'Café.use': cafe}, {'check': True})
compare('a name outside ASCII', got, *page_run({'Café.use': cafe}, None, {'check': True}))


def session(day, calls, hour=10):
    stamp = lambda h, m: b'94-02-%02d  %02d:%02d:00  ' % (day, h, m)
    out = [stamp(hour, 0) + b'Telix Usage Log Opened.\r\n']
    for k in range(calls):
        out += [stamp(hour, 1 + 3 * k) + b'Connected with : Night Owl BBS\r\n',
                stamp(hour, 1 + 3 * k) + b'++ At phone #  : 555-0142\r\n',
                stamp(hour, 3 + 3 * k) + b'Hangup command selected.\r\n']
    return out + [stamp(hour + 1, 0) + b'Telix Usage Log Closed.\r\n']


# Three overlapping copies and a later one, given in a shuffled order: read
# by their first stamp, then by name, each session once.
days = [b''.join(session(d, d % 3 + 1)) for d in range(1, 7)]
history = {
    'c-late.use': b''.join(days[3:]),
    'TELIX.USE': b''.join(days),
    'backup-a.use': b''.join(days[:3]),
    'z-older.use': b''.join(days[:5]) + b''.join(session(6, 1)[:2]),
}
got = give(history, {'json': True})
want = compare('overlapping logs', got, *page_run(history, None, {'json': True}))
if 'KORVEN.JSON' in want:
    logs = json.loads(want['KORVEN.JSON'])['logs']
    lines = ['%s: %d session' % (l['name'], l['sessions']) for l in logs]
    if [l.split(' session')[0] for l in got['logsRead']] != [l.split(' session')[0] for l in lines] or \
            any(('%d of them' % l['sessions_left_out']) not in g for l, g in zip(logs, got['logsRead'])
                if l['sessions_left_out']):
        fails.append('overlapping logs: the page says %r of the logs, korven %r' % (got['logsRead'], logs))
shot('several-logs')

# Two copies under the same name (backups from two folders): both read.
twins = [('TELIX.USE', history['TELIX.USE']), ('TELIX.USE', history['z-older.use'])]
got = give(twins, {})
compare('two logs of one name', got, *page_run(twins, None, {}))
expect('two logs of one name', got, 'TELIX.USE is read as TELIX-1.USE: another file chosen has its name', 'notes')

# A 100 MB log: the progress while it runs (the run's end held back, for
# the screenshots), then a Stop during another such run: nothing is offered.
block = b''.join(b''.join(session(d % 28 + 1, 3)) for d in range(2000))
big = [{'name': 'BIG.USE', 'data': base64.b64encode(block).decode(), 'repeat': -(-(100 << 20) // len(block))}]
evaluate('window.__test.clear()')
evaluate('window.__test.tick({})')
evaluate('window.__test.holding = true')
evaluate('window.__test.give(%s)' % json.dumps(big))


def progress_says(pattern):
    deadline = time.time() + 60
    while time.time() < deadline:
        words = evaluate('document.getElementById("progress-text").textContent')
        if re.match(pattern, words):
            return words
        time.sleep(0.01)
    return words


words = progress_says(r'Reading [\d.]+ (KB|MB|bytes) of ')
if not re.match(r'Reading [\d.]+ (KB|MB|bytes) of 100\.\d MB$', words):
    fails.append('a 100 MB run: the progress says %r' % words)
if evaluate('document.getElementById("progress").getAttribute("aria-labelledby")') != 'progress-text':
    fails.append('the progress bar has no accessible name')
shot('during')
contrast('during a run', 'during-dark')
words = progress_says(r'Writing the outputs$')
if words != 'Writing the outputs':
    fails.append('a 100 MB run: the progress does not say when it writes the outputs (%r)' % words)
evaluate('window.__test.release()')
got = finished()
if got['state'] != 'done' or 'KORVEN.TLC' not in got['outputs']:
    fails.append('a 100 MB run: it ends %s, offering %r' % (got['state'], sorted(got['outputs'])))
evaluate('window.__test.clear()')
evaluate('window.__test.give(%s)' % json.dumps(big))
words = progress_says(r'Reading [\d.]+ (KB|MB|bytes) of ')
evaluate('document.getElementById("stop").click()')
got = finished()
if got['state'] != 'stopped' or got['outputs'] or not got['words'].startswith('Stopped'):
    fails.append('Stop: the page is %s, says %r and offers %r' % (got['state'], got['words'], sorted(got['outputs'])))
time.sleep(2)  # what the run would have said by now is not shown
if evaluate('document.body.dataset.state') != 'stopped' or evaluate('document.querySelectorAll("#downloads a").length'):
    fails.append('Stop: the stopped run still ends')
shot('stopped')

# A log chosen from the disk, then changed there before a tick runs again:
# the page says it could not be read, and offers nothing.
disk = tempfile.mkdtemp()
on_disk = os.path.join(disk, 'TELIX.USE')
with open(on_disk, 'wb') as f:
    f.write(example_log)
evaluate('window.__test.clear()')
evaluate('window.__test.tick({})')
document = browser.call('DOM.getDocument', session=True)['root']['nodeId']
chooser = browser.call('DOM.querySelector', session=True, nodeId=document, selector='#files')['nodeId']
browser.call('DOM.setFileInputFiles', session=True, nodeId=chooser, files=[on_disk])
got = finished()
compare('a log chosen from the disk', got, *page_run(EXAMPLE, None, {}))
with open(on_disk, 'ab') as f:
    f.write(b'94-02-01  10:00:00  Telix Usage Log Opened.\r\n')
evaluate('document.getElementById("check").click()')
got = finished()
if got['outputs'] or not got['words'].startswith('No report: TELIX.USE could not be read'):
    fails.append('a log changed since it was chosen: the page says %r and offers %r' % (got['words'], sorted(got['outputs'])))
shot('changed')
shutil.rmtree(disk)

# A first day after the last is said before any run.
got = give({'TELIX.USE': example_log}, {'from': '1994-03-01', 'to': '1994-02-01'})
if got['state'] != 'waiting' or got['outputs'] or 'comes after the last' not in got['words']:
    fails.append('a first day after the last: the page is %s and says %r' % (got['state'], got['words']))
shot('days')

# Generated logs and tariffs, ticks of every kind; an empty log and a log
# of stray bytes among them.
for seed in range(20):
    rng = random.Random(100 + seed)
    if seed == 0:
        log = b''
    elif seed == 1:
        log = bytes(rng.randrange(256) for _ in range(5000))
    else:
        log = generated_log(rng)
    ticks = {k: rng.randrange(2) == 1 for k in ('purge', 'csv', 'json', 'check')}
    if rng.randrange(4) == 0:
        ticks['from'] = rng.choice(['1994-01-05', '1994-01-10'])
    if rng.randrange(4) == 0:
        ticks['to'] = rng.choice(['1994-03-20', '1994-02-01'])
    log_name = rng.choice(['TELIX.USE', 'calls.use', 'Telix 1994.use', 'KORVEN.CSV'])
    tariff_name = rng.choice(['KORVEN.PAY', 'rates.pay', 'Prices.Pay'])
    tariff = generated_tariff(rng)
    got = give({log_name: log, tariff_name: tariff}, ticks)
    compare(f'seed {seed}', got, *page_run({log_name: log}, (tariff_name, tariff), ticks))

browser.resize(390)
evaluate('window.__test.tick({})')
evaluate('document.getElementById("example").click()')
finished()
browser.screenshot(os.path.join(artefacts, 'web-390-after.png'), 390)
contrast('at 390 pixels')

# Nothing but the page itself was asked of the server, nor of anywhere.
asked = [e['params']['request']['url'] for e in browser.events
         if e.get('method') == 'Network.requestWillBeSent']
others = [u for u in asked if u != url and not u.startswith(('blob:', 'data:'))]
if others:
    fails.append('the page asked for ' + ', '.join(sorted(set(others))))
if any(p != '/korven.html' for p in logged.requests):
    fails.append('the server was asked for ' + ', '.join(sorted(set(logged.requests))))
errors = [e for e in browser.events if e.get('method') == 'Runtime.exceptionThrown' or
          (e.get('method') == 'Log.entryAdded' and e['params']['entry'].get('level') == 'error')]
if errors:
    fails.append('the page threw: ' + json.dumps(errors[0])[:500])
browser.close()
server.shutdown()
shutil.rmtree(served, ignore_errors=True)
for f in fails:
    print(f)
print('%d problems' % len(fails) if fails else 'the page writes and says what the command line does')
sys.exit(1 if fails else 0)
