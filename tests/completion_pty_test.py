#!/usr/bin/env python3
"""The bash completion as a user meets it: an interactive bash on a
pseudo-terminal, a line typed with its tabs, and what the command then
receives (korven stands in as a function that prints its arguments). Names
with blanks are written quoted, a ~ after '=' becomes its folder, and the
/$ form is single-quoted."""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

completion = os.path.abspath(sys.argv[1])
CASES = [  # what is typed, what korven receives
    (b'korven --tariff=rat\t', '<--tariff=rates 1994.pay>'),
    (b"korven '/$rat\t", '</$rates 1994.pay>'),
    (b'korven --log=~/lo\ta\t', '<--log={home}/logs dir/a b.use>'),
    (b'korven --log ~/lo\ta\t', '<--log><{home}/logs dir/a b.use>'),
    (b'korven old\\ l\t', '<old log.use>'),
    (b'korven ol\t', '<old log.use>'),
    (b'korven /Uold\t', '</Uold log.use>'),
    (b'korven --listing=it\t', "<--listing=it's.lst>"),
    (b'korven -- --od\t', '<-->< --odd.use>'.replace('< ', '<')),
]


def typed_in_bash(folder, home, lines):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        env = {'PATH': os.environ['PATH'], 'HOME': home, 'TERM': 'dumb', 'PS1': '$ ',
               'INPUTRC': '/dev/null'}
        os.execve('/bin/bash', ['bash', '--norc', '--noprofile', '-i'], env)
    out = b''

    def read(seconds):
        nonlocal out
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    out += os.read(fd, 4096)
                except OSError:
                    return

    os.write(fd, b"source '%s'; korven() { printf '<%%s>' \"$@\"; printf '|\\n'; }\n" % completion.encode())
    read(0.5)
    for line in lines:
        os.write(fd, line + b'\n')
        read(0.5)
    os.write(fd, b'exit\n')
    read(0.5)
    os.waitpid(pid, 0)
    return [l[:-1] for l in out.decode(errors='replace').replace('\r', '').split('\n')
            if l.startswith('<') and l.endswith('>|')]


def main():
    folder = tempfile.mkdtemp()
    try:
        home = os.path.join(folder, 'home')
        os.makedirs(os.path.join(home, 'logs dir'))
        for name in ('rates 1994.pay', 'old log.use', "it's.lst", '--odd.use',
                     os.path.join('home', 'logs dir', 'a b.use')):
            open(os.path.join(folder, name), 'w').close()
        got = typed_in_bash(folder, home, [typed for typed, _ in CASES])
        want = [arg.format(home=home) for _, arg in CASES]
        fail = 0
        for (typed, _), w, g in zip(CASES, want, got + [None] * len(CASES)):
            if g != w:
                print('%r: korven got %r, not %r' % (typed, g, w))
                fail = 1
        sys.exit(fail)
    finally:
        shutil.rmtree(folder)


main()
