// The page's one .zip of every file korven wrote: each stored as it is (no
// compression, so that making it costs no more than its headers), with its
// CRC-32, and ZIP64 records wherever a size or an offset reaches 4 GiB.
// Plain script, for the page, its worker and Node alike.
const korvenZip = (() => {
  // CRC-32 (the polynomial of zip and of PNG) eight bytes at a time: table
  // k gives what a byte does to the sum k bytes further on.
  const table = new Int32Array(8 * 256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++)
      c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  for (let k = 1; k < 8; k++)
    for (let n = 0; n < 256; n++) {
      const c = table[(k - 1) * 256 + n];
      table[k * 256 + n] = (c >>> 8) ^ table[c & 255];
    }

  // The CRC-32 of what crc was taken of, then bytes (a Uint8Array).
  function crc32(crc, bytes) {
    let c = ~crc;
    let i = 0;
    const n = bytes.length;
    for (; i + 8 <= n; i += 8) {
      const low = c ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24);
      c = table[1792 + (low & 255)] ^ table[1536 + ((low >>> 8) & 255)] ^
          table[1280 + ((low >>> 16) & 255)] ^ table[1024 + (low >>> 24)] ^
          table[768 + bytes[i + 4]] ^ table[512 + bytes[i + 5]] ^
          table[256 + bytes[i + 6]] ^ table[bytes[i + 7]];
    }
    for (; i < n; i++)
      c = table[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return ~c >>> 0;
  }

  const most = 0xFFFFFFFF; // a 32-bit field that holds this says: see ZIP64

  // A record of little-endian fields: [bytes, value] pairs (2, 4 or 8), and
  // Uint8Arrays as they are.
  function record(fields) {
    let size = 0;
    for (const f of fields)
      size += f instanceof Uint8Array ? f.length : f[0];
    const out = new Uint8Array(size);
    const view = new DataView(out.buffer);
    let at = 0;
    for (const f of fields) {
      if (f instanceof Uint8Array) {
        out.set(f, at);
        at += f.length;
        continue;
      }
      const [bytes, value] = f;
      if (bytes === 2)
        view.setUint16(at, value, true);
      else if (bytes === 4)
        view.setUint32(at, value, true);
      else
        view.setBigUint64(at, BigInt(value), true);
      at += bytes;
    }
    return out;
  }

  // The time and day of a zip entry (MS-DOS's form, local time, 2 s steps).
  function dosTime(when) {
    const year = Math.min(2107, Math.max(1980, when.getFullYear()));
    return {
      time: when.getHours() << 11 | when.getMinutes() << 5 | when.getSeconds() >> 1,
      day: (year - 1980) << 9 | (when.getMonth() + 1) << 5 | when.getDate(),
    };
  }

  // The parts of a zip of entries ({ name, size, crc, data }: data any part
  // a Blob takes, of size bytes), in order, for new Blob(parts): the
  // entries' data are among them as they are, never copied. when: the
  // entries' time.
  function zipParts(entries, when) {
    const encoder = new TextEncoder();
    const { time, day } = dosTime(when);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const e of entries) {
      const name = encoder.encode(e.name);
      const big = e.size >= most;
      const far = offset >= most;
      const needs = big || far ? 45 : 20;
      // Bit 11: the name is UTF-8.
      const head = [[2, needs], [2, 0x0800], [2, 0], [2, time], [2, day], [4, e.crc],
                    [4, big ? most : e.size], [4, big ? most : e.size], [2, name.length]];
      const local = record([[4, 0x04034b50], ...head,
                            [2, big ? 20 : 0], name,
                            ...(big ? [[2, 1], [2, 16], [8, e.size], [8, e.size]] : [])]);
      const extra = [...(big ? [[8, e.size], [8, e.size]] : []), ...(far ? [[8, offset]] : [])];
      const extraSize = extra.reduce((n, f) => n + f[0], 0);
      central.push(record([[4, 0x02014b50], [2, 45], ...head,
                           [2, extraSize > 0 ? extraSize + 4 : 0], [2, 0], [2, 0], [2, 0], [4, 0],
                           [4, far ? most : offset], name,
                           ...(extraSize > 0 ? [[2, 1], [2, extraSize], ...extra] : [])]));
      parts.push(local, e.data);
      offset += local.length + e.size;
    }
    const at = offset;
    const size = central.reduce((n, c) => n + c.length, 0);
    parts.push(...central);
    const count = entries.length;
    if (at >= most || size >= most || count >= 0xFFFF) {
      parts.push(record([[4, 0x06064b50], [8, 44], [2, 45], [2, 45], [4, 0], [4, 0],
                         [8, count], [8, count], [8, size], [8, at]]));
      parts.push(record([[4, 0x07064b50], [4, 0], [8, at + size], [4, 1]]));
    }
    parts.push(record([[4, 0x06054b50], [2, 0], [2, 0],
                       [2, Math.min(count, 0xFFFF)], [2, Math.min(count, 0xFFFF)],
                       [4, Math.min(size, most)], [4, Math.min(at, most)], [2, 0]]));
    return parts;
  }

  return { crc32, zipParts };
})();
