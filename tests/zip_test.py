#!/usr/bin/env python3
"""The browser page's zip writer (web/zip.js), run in Node: its CRC-32, taken
in pieces, is zlib's; a zip of small entries, UTF-8 names among them, reads
back whole in Python's zipfile; and a zip whose first entry passes 4 GiB
(written sparse: only the headers are bytes on the disk) has the ZIP64
records that let zipfile read both entries, sizes, offsets and CRCs.

    zip_test.py ZIP_JS"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

zip_js = sys.argv[1]
node = shutil.which('node') or shutil.which('nodejs')
if not node:
    print('node missing: skipped')
    sys.exit(77)

# Node reads the entries (name, size, crc, and their data in base64 or a
# size to leave as a hole) and says the parts: base64, or {"hole": n}.
DRIVER = r"""
const fs = require('fs'), vm = require('vm');
vm.runInThisContext(fs.readFileSync(process.argv[1], 'utf8') + '\nglobalThis.korvenZip = korvenZip;');
const job = JSON.parse(fs.readFileSync(0, 'utf8'));
if (job.crc) {
  const data = Buffer.from(job.crc, 'base64');
  let crc = 0;
  for (let at = 0; at < data.length; at += 7777) crc = korvenZip.crc32(crc, data.subarray(at, at + 7777));
  process.stdout.write(JSON.stringify(crc));
  process.exit(0);
}
const entries = job.entries.map((e) => ({ name: e.name, size: e.size, crc: e.crc,
                                          data: e.data !== undefined ? Buffer.from(e.data, 'base64') : { hole: e.size } }));
const parts = korvenZip.zipParts(entries, new Date(2026, 11, 31, 23, 59, 58));
process.stdout.write(JSON.stringify(parts.map((p) => p.hole !== undefined ? p : Buffer.from(p).toString('base64'))));
"""

fails = []
work = tempfile.mkdtemp()


def run(job):
    reply = subprocess.run([node, '-e', DRIVER, zip_js], input=json.dumps(job).encode(),
                           capture_output=True, check=True)
    return json.loads(reply.stdout)


def write(parts, path):
    with open(path, 'wb') as f:
        for p in parts:
            if isinstance(p, dict):
                f.seek(p['hole'], os.SEEK_CUR)
            else:
                f.write(base64.b64decode(p))
        f.truncate()


# The CRC-32 of bytes of every value, at lengths that are not a multiple of 8.
data = bytes((i * 7919 + (i >> 8)) & 255 for i in range(100003))
if run({'crc': base64.b64encode(data).decode()}) != zlib.crc32(data):
    fails.append('the CRC-32 is not zlib\'s')

# Small entries, an empty one and UTF-8 names among them.
entries = {'KORVEN.TLC': data[:5000], 'Café.STT': 'naïve\r\n'.encode(), 'EMPTY.TRS': b'',
           'KORVEN.HTML': data}
job = [{'name': n, 'size': len(d), 'crc': zlib.crc32(d), 'data': base64.b64encode(d).decode()}
       for n, d in entries.items()]
small = os.path.join(work, 'small.zip')
write(run({'entries': job}), small)
with zipfile.ZipFile(small) as z:
    if z.testzip() is not None:
        fails.append('the small zip does not test whole')
    if z.namelist() != list(entries):
        fails.append('the small zip holds %r' % z.namelist())
    for name, d in entries.items():
        info = z.getinfo(name)
        if z.read(name) != d or info.compress_type != zipfile.ZIP_STORED or info.date_time != (2026, 12, 31, 23, 59, 58):
            fails.append('%s in the small zip is not as given' % name)

# An entry past 4 GiB of zeros, then a small one beyond it.
big = (4 << 30) + 5
crc = 0
zeros = bytes(64 << 20)
left = big
while left:
    n = min(left, len(zeros))
    crc = zlib.crc32(zeros[:n], crc)
    left -= n
tail = b'the entry after 4 GiB\n'
job = [{'name': 'BIG.TLC', 'size': big, 'crc': crc},
       {'name': 'AFTER.STT', 'size': len(tail), 'crc': zlib.crc32(tail), 'data': base64.b64encode(tail).decode()}]
large = os.path.join(work, 'large.zip')
write(run({'entries': job}), large)
with zipfile.ZipFile(large) as z:
    infos = z.infolist()
    if [(i.filename, i.file_size) for i in infos] != [('BIG.TLC', big), ('AFTER.STT', len(tail))]:
        fails.append('the ZIP64 zip lists %r' % [(i.filename, i.file_size) for i in infos])
    elif infos[1].header_offset <= 0xFFFFFFFF:
        fails.append('the entry after 4 GiB is at %d' % infos[1].header_offset)
    else:
        if z.read('AFTER.STT') != tail:
            fails.append('the entry after 4 GiB does not read back')
        with z.open('BIG.TLC') as f:
            while f.read(64 << 20):  # the CRC is checked at the end
                pass
shutil.rmtree(work)
for f in fails:
    print(f)
print('%d problems' % len(fails) if fails else 'the zips read back whole')
sys.exit(1 if fails else 0)
