#!/usr/bin/env python3
"""Writes the module's one-shot chime: a struck bell of a few inharmonic partials with a short attack click,
0.6 seconds of 16-bit mono at 44.1 kHz (not the usual host rate, so the clip is read through the resampler).
Run from this folder; writes chime.wav, named in resources.xml.in."""
import math
import struct
import wave

RATE = 44100
SECONDS = 0.6
PARTIALS = [(880.0, 1.0, 5.0), (1760.0 * 1.003, 0.45, 8.0), (2637.0, 0.25, 12.0), (3520.0 * 0.997, 0.12, 16.0)]
PEAK = 0.7

samples = []
for i in range(int(RATE * SECONDS)):
    t = i / RATE
    value = sum(level * math.exp(-decay * t) * math.sin(2 * math.pi * freq * t) for freq, level, decay in PARTIALS)
    value += 0.6 * math.exp(-t * 900.0) * (1.0 if i % 2 == 0 else -1.0)
    samples.append(value)

scale = PEAK / max(abs(s) for s in samples)
with wave.open("chime.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in samples))
