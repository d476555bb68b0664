#!/usr/bin/env python3
"""korven in the browser (make web) as a user meets it: headless Chromium opens
the page from a local web server, a script the test adds to a copy of the
page gives it files and ticks, and every file it offers for download, and
the text of its messages, must be what the native binary writes and says for
the same files and switches, byte for byte: for the example ("Try the
example"), a run without a tariff and again with the example's ("Price with
the example tariff"), and generated logs and tariffs, damaged and empty ones
among them. The page may make no request but for itself. Screenshots at 390
and 1280 pixels, before and after a run, are kept in the artefacts folder.

    web_test.py KORVEN PAGE EXAMPLES_DIR ARTEFACTS_DIR"""
import base64
import functools
import http.server
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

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
  window.__test = {
    tick(ticks) {
      for (const id of ['purge', 'csv', 'json', 'check']) document.getElementById(id).checked = !!ticks[id];
      document.getElementById('from').value = ticks.from || '';
      document.getElementById('to').value = ticks.to || '';
    },
    give(files) {
      const t = new DataTransfer();
      for (const f of files) t.items.add(new File([bytes(f.data)], f.name));
      const input = document.getElementById('files');
      input.files = t.files;
      input.dispatchEvent(new Event('change'));
    },
    async collect() {
      const out = {};
      for (const a of document.querySelectorAll('#downloads a'))
        out[a.download] = b64(new Uint8Array(await made.get(a.href).arrayBuffer()));
      return { outputs: out, messages: document.getElementById('messages').textContent,
               status: document.body.dataset.status, state: document.body.dataset.state };
    },
    decode(b64text) { return new TextDecoder().decode(bytes(b64text)); },
  };
})();
</script>
"""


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


def page_args(log, tariff, ticks):
    args = (['/$' + tariff] if tariff else []) + ['/R', '/W']
    if ticks.get('purge'):
        args += ['/PKORVEN.USE', '/DKORVEN.TRS']
    for key, switch in (('csv', '/C'), ('json', '/J'), ('check', '/V')):
        if ticks.get(key):
            args.append(switch)
    if ticks.get('from'):
        args.append('/F' + ticks['from'])
    if ticks.get('to'):
        args.append('/L' + ticks['to'])
    return args + ['--', log]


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


def finished(before):
    """Waits for the run started after state before; what the page offers."""
    deadline = time.time() + 120
    while time.time() < deadline:
        state = evaluate('document.body.dataset.state')
        if state in ('done', 'failed') and evaluate('document.getElementById("example").disabled') is False \
                and evaluate('document.body.dataset.report') != 'loading':
            return evaluate('window.__test.collect()')
        time.sleep(0.05)
    raise AssertionError('no run ended in two minutes')


def compare(what, got, files, args):
    want, said, status = native(files, args)
    outputs = {name: base64.b64decode(data) for name, data in got['outputs'].items()}
    if sorted(outputs) != sorted(want):
        fails.append(f'{what}: the page offers {sorted(outputs)}, the command line writes {sorted(want)}')
    for name in sorted(set(outputs) & set(want)):
        if outputs[name] != want[name]:
            fails.append(f'{what}: {name} differs from the command line\'s')
    expected = evaluate('window.__test.decode(%s)' % json.dumps(base64.b64encode(said).decode()))
    if got['messages'] != expected:
        fails.append(f'{what}: the messages differ:\n{got["messages"]!r}\n{expected!r}')
    if got['status'] != str(0 if status == 0 else 255):
        fails.append(f'{what}: status {got["status"]}, the command line\'s {status}')


def give(files, ticks):
    evaluate('window.__test.tick(%s)' % json.dumps(ticks))
    evaluate('window.__test.give(%s)' % json.dumps(
        [{'name': n, 'data': base64.b64encode(d).decode()} for n, d in files.items()]))
    return finished(None)


with open(os.path.join(examples, 'TELIX.USE'), 'rb') as f:
    example_log = f.read()
with open(os.path.join(examples, 'KORVEN.PAY'), 'rb') as f:
    example_tariff = f.read()

for width in (390, 1280):
    browser.open(url, width)
    browser.screenshot(os.path.join(artefacts, 'web-%d-before.png' % width), width)

# The example, by its button.
evaluate('window.__test.tick({"purge": true, "csv": true, "json": true, "check": true})')
evaluate('document.getElementById("example").click()')
got = finished(None)
compare('the example', got, {'TELIX.USE': example_log, 'KORVEN.PAY': example_tariff},
        page_args('TELIX.USE', 'KORVEN.PAY', {'purge': 1, 'csv': 1, 'json': 1, 'check': 1}))
browser.screenshot(os.path.join(artefacts, 'web-1280-after.png'), 1280)

# A log without a tariff, then priced with the example's.
log = generated_log(random.Random(1))
got = give({'calls.use': log}, {'check': True})
compare('no tariff', got, {'calls.use': log}, page_args('calls.use', None, {'check': 1}))
if evaluate('document.getElementById("price-example").hidden'):
    fails.append('no tariff: no button to price with the example tariff')
evaluate('document.getElementById("price-example").click()')
got = finished(None)
compare('priced with the example tariff', got, {'calls.use': log, 'KORVEN.PAY': example_tariff},
        page_args('calls.use', 'KORVEN.PAY', {'check': 1}))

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
        ticks['from'] = rng.choice(['94-01-05', '1994-01-10', '94-13-01'])
    if rng.randrange(4) == 0:
        ticks['to'] = rng.choice(['94-03-20', '1994-02-01'])
    log_name = rng.choice(['TELIX.USE', 'calls.log', 'Telix 1994.use'])
    tariff_name = rng.choice(['KORVEN.PAY', 'rates.pay', 'Prices.Pay'])
    files = {log_name: log, tariff_name: generated_tariff(rng)}
    given = dict(files)
    if seed == 2:
        given['notes.txt'] = b'a file that is neither: not read'
    got = give(given, ticks)
    compare(f'seed {seed}', got, files, page_args(log_name, tariff_name, ticks))
    if seed == 2 and 'Not read: notes.txt' not in evaluate('document.getElementById("status").textContent'):
        fails.append('a third file given is not said to be left unread')

browser.open(url, 390)
evaluate('window.__test.tick({})')
evaluate('document.getElementById("example").click()')
finished(None)
browser.screenshot(os.path.join(artefacts, 'web-390-after.png'), 390)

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
