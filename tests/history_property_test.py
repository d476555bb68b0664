#!/usr/bin/env python3
"""Several copies of one history read as one: for a generated log and any
mix of its copies (backups taken at a session's end or inside a session,
purged copies, copies whose line ends were changed to LF), given in any
order, the listing holds exactly the full log's connections, each once; in
the full log's order, and with its kept log under /P /D, when the full log
comes first. Both ways of reading the log are tried: on one thread and on
several (one processor, by taskset, where it is there)."""
import os
import random
import shutil
import subprocess
import sys
import tempfile

korven = os.path.abspath(sys.argv[1])


def make_sessions(rng):
    sessions = []
    for n in range(rng.randint(1, 12)):
        day = b'95-%02d-%02d' % (1 + n // 28, 1 + n % 28)
        hour = rng.randint(0, 22)
        stamp = lambda m, s: day + b'  %02d:%02d:%02d  ' % (hour, m, s)
        lines = [stamp(0, 0) + b'Telix Usage Log Opened.']
        for k in range(rng.randint(0, 3)):
            m = 1 + 12 * k
            lines += [stamp(m, 0) + b'Connected with : System %d-%d' % (n, k),
                      stamp(m, 0) + b'++ At phone #  : 555-%04d' % rng.randint(0, 9999),
                      stamp(m + 9, 0) + b'Hangup command selected.',
                      stamp(m + 9, 1) + b'Elapsed time online 00:%02d:00' % rng.randint(1, 9)]
        lines += [stamp(59, 0) + b'Exiting Telix.', stamp(59, 1) + b'Telix Usage Log Closed.']
        sessions.append([line + b'\r\n' for line in lines])
    return sessions


def copies(rng, sessions):
    full = b''.join(b''.join(s) for s in sessions)
    made = []
    for _ in range(rng.randint(1, 4)):
        kind = rng.choice(['end', 'inside', 'purged', 'lf'])
        if kind == 'end':
            made.append(b''.join(b''.join(s) for s in sessions[:rng.randint(0, len(sessions))]))
        elif kind == 'inside':
            k = rng.randrange(len(sessions))
            inside = sessions[k][:rng.randint(1, len(sessions[k]) - 1)]
            made.append(b''.join(b''.join(s) for s in sessions[:k]) + b''.join(inside))
        elif kind == 'purged':
            made.append(b''.join(b''.join(s) for s in sessions if rng.random() < 0.6))
        else:
            made.append(full.replace(b'\r\n', b'\n'))
    return full, made


def run(folder, names, workers):
    for out in ('KORVEN.TLC', 'KORVEN.USE', 'KORVEN.TRS'):
        if os.path.exists(os.path.join(folder, out)):
            os.remove(os.path.join(folder, out))
    pin = ['taskset', '-c', '0'] if workers == 0 and shutil.which('taskset') else []
    p = subprocess.run(pin + [korven, *names, '/PKORVEN.USE', '/DKORVEN.TRS'], cwd=folder,
                       stdin=subprocess.DEVNULL, capture_output=True)
    assert p.returncode == 0, p.stderr
    with open(os.path.join(folder, 'KORVEN.TLC'), 'rb') as f:
        # The listing ends its lines as the first log does.
        listing = [line.rstrip(b'\r') for line in f.read().split(b'\n')[2:]]
    with open(os.path.join(folder, 'KORVEN.USE'), 'rb') as f:
        kept = f.read()
    return listing, kept


def main():
    rng = random.Random(1995)
    with tempfile.TemporaryDirectory() as folder:
        for trial in range(120):
            sessions = make_sessions(rng)
            full, made = copies(rng, sessions)
            names = ['full.use'] + ['copy%d.use' % i for i in range(len(made))]
            for name, data in zip(names, [full] + made):
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(data)
            whole, whole_kept = run(folder, ['full.use'], 0)
            order = names[:]
            rng.shuffle(order)
            for given in (order, ['full.use'] + [n for n in order if n != 'full.use']):
                workers = rng.choice([0, 3])
                listing, kept = run(folder, given, workers)
                assert sorted(listing) == sorted(whole), (trial, given, listing, whole)
                if given[0] == 'full.use':
                    assert listing == whole, (trial, given)
                    assert kept == whole_kept, (trial, given)
    print('ok')


main()
