#!/usr/bin/env python3
"""How long a page (/W) takes to open in headless Chromium: the median, in
seconds, of the time to its load event over several openings.

    page_load.py PAGE [TIMES]"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'support'))
from devtools import browser_command, devtools  # noqa: E402

page = os.path.abspath(sys.argv[1])
times = int(sys.argv[2]) if len(sys.argv) > 2 else 7
browser = devtools(browser_command(shutil.which('chromium') or shutil.which('chromium-browser')))
loads = []
for _ in range(times):
    browser.open('file://' + page, 1280)
    loads.append(browser.evaluate("performance.getEntriesByType('navigation')[0].loadEventEnd"))
browser.close()
print('%.3f' % (sorted(loads)[len(loads) // 2] / 1000))
