#!/usr/bin/env python3
"""What a run in the browser page costs the renderer: headless Chromium opens
the page (make web), the user's log and tariff are chosen from the disk as
a file chooser gives them, the ticks asked for are on, and once the run is
done the peak resident size of the page's renderer (VmHWM, from /proc) is
set against the bytes of the outputs the page offers. The bound: at most
1.25 times the outputs' bytes plus 300 MB.

    page_memory.py PAGE LOG TARIFF [purge] [csv] [json] [check]

Prints: log MB, outputs MB, renderer peak MB, the bound in MB, seconds."""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'support'))
from devtools import browser_command, devtools  # noqa: E402

page, log, tariff = (os.path.abspath(a) for a in sys.argv[1:4])
ticks = sys.argv[4:]
browser = devtools(browser_command(shutil.which('chromium') or shutil.which('chromium-browser')))
browser.open('file://' + page, 1280)
browser.evaluate('localStorage.clear(); 1')
for tick in ticks:
    browser.evaluate('document.getElementById(%r).checked = true; 1' % tick)


def renderers():
    """The renderer processes of this browser: its descendants started as one."""
    parent = {}
    for pid in os.listdir('/proc'):
        try:
            with open('/proc/%s/stat' % pid) as f:
                parent[pid] = f.read().rsplit(')', 1)[1].split()[1]
        except (OSError, IndexError):
            continue
    ours = {str(browser.browser.pid)}
    for _ in range(8):
        ours |= {pid for pid, up in parent.items() if up in ours}
    found = []
    for pid in ours:
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                if b'--type=renderer' in f.read():
                    found.append(pid)
        except OSError:
            continue
    return found


def peak(pid):
    try:
        with open('/proc/%s/status' % pid) as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


start = time.time()
document = browser.call('DOM.getDocument', session=True)['root']['nodeId']
chooser = browser.call('DOM.querySelector', session=True, nodeId=document, selector='#files')['nodeId']
browser.call('DOM.setFileInputFiles', session=True, nodeId=chooser, files=[log, tariff])
while browser.evaluate('document.body.dataset.state') not in ('done', 'failed'):
    time.sleep(0.1)
took = time.time() - start
state = browser.evaluate('document.body.dataset.state')
outputs = browser.evaluate('Array.from(document.querySelectorAll("#downloads a")).reduce((n, a) => n + Number(a.dataset.size), 0)')
most = max(peak(pid) for pid in renderers())
browser.close()
mb = 1 << 20
bound = 1.25 * outputs + 300 * mb
print('%s: log %.0f MB, outputs %.0f MB, renderer peak %.0f MB, bound %.0f MB, %.1f s%s' %
      (state, os.path.getsize(log) / mb, outputs / mb, most / mb, bound / mb, took,
       '' if most <= bound else ' (over the bound)'))
