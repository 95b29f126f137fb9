#!/usr/bin/env python3
"""Events of a Standard MIDI File with their times in seconds (tempo meta events honoured, 120 bpm otherwise).
usage: smf-events.py FILE.mid -> lines 'kind seconds data'"""
import sys, struct
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'MThd'
fmt, ntrk, div = struct.unpack('>HHH', d[8:14])
pos = 14; evs = []
while pos < len(d):
    cid, ln = d[pos:pos+4], struct.unpack('>I', d[pos+4:pos+8])[0]; body = d[pos+8:pos+8+ln]; pos += 8 + ln
    if cid != b'MTrk': continue
    i = 0; tick = 0; run = 0
    while i < len(body):
        v = 0
        while True:
            b = body[i]; i += 1; v = (v << 7) | (b & 0x7f)
            if not b & 0x80: break
        tick += v
        st = body[i]
        if st == 0xff:
            t, i = body[i+1], i + 2; l = 0
            while True:
                b = body[i]; i += 1; l = (l << 7) | (b & 0x7f)
                if not b & 0x80: break
            evs.append((tick, 'meta%02x' % t, body[i:i+l])); i += l; continue
        if st in (0xf0, 0xf7):
            i += 1; l = 0
            while True:
                b = body[i]; i += 1; l = (l << 7) | (b & 0x7f)
                if not b & 0x80: break
            i += l; continue
        if st & 0x80: run = st; i += 1
        n = 1 if (run & 0xf0) in (0xc0, 0xd0) else 2
        evs.append((tick, '%02x' % run, body[i:i+n])); i += n
tempo = 500000; last_tick = 0; sec = 0.0
for tick, kind, data in sorted(evs, key=lambda e: e[0]):
    sec += (tick - last_tick) * tempo / 1e6 / div; last_tick = tick
    if kind == 'meta51': tempo = int.from_bytes(data, 'big')
    print(kind, '%.6f' % sec, data.hex(), 'tick', tick, 'div', div)
