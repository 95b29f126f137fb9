#!/usr/bin/env python3
"""When the sound changed after the program change, in each render of one program-steps.lua run.
usage: program-switch.py OUTPUT SESSDIR -> one line per render: 'NAME before ZC switch MS' (MS 'none' when it did not)
Program 1 (a sine bass an octave down) crosses zero fewer than 250 times a second, program 0 (a bright lead) more than
400. before: the rate 1400-1050 ms before the program change (program 1, from the live program change, must play);
switch: the start of the first 20 ms window after the program change above 300 from which no window up to 1400 ms
after it falls below 250."""
import glob, re, struct, sys

def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path + ' is no WAV file'
    pos, fmt, frames = 12, None, b''
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, bits)
        elif cid == b'data':
            frames = body
        pos += 8 + size + (size & 1)
    tag, channels, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack('<%df' % (len(frames) // 4), frames)
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack('<%dh' % (len(frames) // 2), frames)]
    elif bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack('<%di' % (len(frames) // 4), frames)]
    elif bits == 24:
        values = []
        for i in range(0, len(frames) - 2, 3):
            v = frames[i] | (frames[i + 1] << 8) | (frames[i + 2] << 16)
            values.append((v - (1 << 24) if v & 0x800000 else v) / 8388608.0)
    else:
        raise ValueError('unread WAV format %r' % (fmt,))
    return [list(values[c::channels]) for c in range(channels)]

output = open(sys.argv[1]).read()
sessdir = sys.argv[2]
rate = 48000
tpc = int(re.search(r'^TPC (\d+)', output, re.M).group(1))

def crossings(x, offset, start_ms, end_ms):
    s = max(0, tpc - offset + start_ms * rate // 1000)
    e = min(len(x), tpc - offset + end_ms * rate // 1000)
    if e - s < 2:
        return 0.0
    return sum(1 for i in range(s + 1, e) if (x[i - 1] < 0) != (x[i] < 0)) * rate / (e - s) / 2

renders = []
for path in sorted(glob.glob(sessdir + '/export*/*.wav')):
    left, right = read_wav(path)[:2]
    renders.append((path.split('/')[-2], [(a + b) / 2 for a, b in zip(left, right)], 0))
rec = re.search(r'REC region (\S+) position (\d+) start (\d+)', output)
lefts = sorted(glob.glob(sessdir + '/interchange/*/audiofiles/*Rec*%L.wav'))
if rec and lefts:
    left = read_wav(lefts[-1])[0]
    right = read_wav(lefts[-1].replace('%L', '%R'))[0]
    renders.append(('realtime', [(a + b) / 2 for a, b in zip(left, right)], int(rec.group(2))))
for name, x, offset in renders:
    windows = [(t, crossings(x, offset, t, t + 20)) for t in range(0, 1400, 20)]
    switch = next((t for i, (t, z) in enumerate(windows) if z > 300 and all(w[1] >= 250 for w in windows[i:])), None)
    print('%s before %.0f switch %s' % (name, crossings(x, offset, -1400, -1050), 'none' if switch is None else switch))
