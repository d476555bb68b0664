"""Chromium driven over its DevTools pipe, for the tests that look at what a
browser makes of korven's pages."""
import base64
import json
import os
import shutil
import subprocess
import tempfile


def browser_command(chromium):
    """Chromium headless, with nothing of its own going on."""
    command = [chromium, '--headless', '--disable-gpu', '--hide-scrollbars', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync']
    if hasattr(os, 'geteuid') and os.geteuid() == 0:
        command.append('--no-sandbox')
    return command


class devtools:
    """Chromium driven over its DevTools pipe (descriptors 3 and 4): a page
    at a window of any width (the plain headless window is 500 pixels at
    the least), the layout check run in it, and its screenshot."""

    def __init__(self, command):
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()

        # Put in place before the descriptors not passed are closed.
        def pipes():
            read_end = os.dup(to_browser)
            os.dup2(from_browser, 4)
            os.dup2(read_end, 3)

        self.profile = tempfile.mkdtemp()
        self.browser = subprocess.Popen(
            command + ['--remote-debugging-pipe', f'--user-data-dir={self.profile}', 'about:blank'],
            pass_fds=(3, 4), preexec_fn=pipes,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self.next_id = 0
        self.pending = b''
        self.events = []  # what the browser told of its own accord, in order
        target = self.call('Target.createTarget', url='about:blank')['targetId']
        self.session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        self.call('Page.enable', session=True)

    def read(self):
        while b'\0' not in self.pending:
            more = os.read(self.replies, 1 << 16)
            assert more, 'chromium closed its pipe'
            self.pending += more
        message, self.pending = self.pending.split(b'\0', 1)
        message = json.loads(message)
        if 'method' in message:
            self.events.append(message)
        return message

    def call(self, method, session=False, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session if isinstance(session, str) else self.session
        os.write(self.commands, json.dumps(message).encode() + b'\0')
        while True:
            reply = self.read()
            if reply.get('id') == self.next_id:
                assert 'error' not in reply, (method, reply['error'])
                return reply['result']

    def wait_for(self, event):
        while self.read().get('method') != event:
            pass

    def open(self, url, width):
        self.call('Emulation.setDeviceMetricsOverride', session=True, width=width, height=1600,
                  deviceScaleFactor=1, mobile=False)
        self.call('Page.navigate', session=True, url=url)
        self.wait_for('Page.loadEventFired')

    def frames(self):
        """The sessions of the page's frames that run apart from it (a
        sandboxed frame does), newest last: attached as they come once
        asked for the first time."""
        if not getattr(self, 'attaching', False):
            self.call('Target.setAutoAttach', session=True, autoAttach=True,
                      waitForDebuggerOnStart=False, flatten=True)
            self.attaching = True
        gone = {e['params']['sessionId'] for e in self.events if e.get('method') == 'Target.detachedFromTarget'}
        return [e['params']['sessionId'] for e in self.events
                if e.get('method') == 'Target.attachedToTarget' and
                e['params']['targetInfo']['type'] == 'iframe' and e['params']['sessionId'] not in gone]

    def resize(self, width):
        self.call('Emulation.setDeviceMetricsOverride', session=True, width=width, height=1600,
                  deviceScaleFactor=1, mobile=False)

    def evaluate(self, expression):
        return self.call('Runtime.evaluate', session=True, expression=expression,
                         returnByValue=True)['result']['value']

    def screenshot(self, png, width):
        # The top of the page, up to 4,000 pixels.
        height = min(4000, self.evaluate('document.documentElement.scrollHeight'))
        shot = self.call('Page.captureScreenshot', session=True, format='png',
                         captureBeyondViewport=True,
                         clip={'x': 0, 'y': 0, 'width': width, 'height': height, 'scale': 1})
        with open(png, 'wb') as f:
            f.write(base64.b64decode(shot['data']))

    def close(self):
        try:
            self.call('Browser.close')
        except AssertionError:
            pass
        self.browser.wait(timeout=30)
        os.close(self.commands)
        os.close(self.replies)
        shutil.rmtree(self.profile, ignore_errors=True)
