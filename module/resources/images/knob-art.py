#!/usr/bin/env python3
"""Draws the knob artwork of the module's skin: a body ("knobBack") and a pointer cap ("knobTop") in the states
normal, hover, pushed and disabled, each at 128 pixels (full set) and 64 pixels (low-quality set).
Run from this folder; writes knob-back-<state>[-low].png and knob-top-<state>[-low].png."""
import math
import struct
import zlib

SUPERSAMPLE = 4

STATES = {
    #            body rim       body centre     rim light      pointer
    "normal":   ((0x2a, 0x2d, 0x33), (0x55, 0x5a, 0x63), (0x7c, 0x83, 0x8f), (0xf2, 0xf2, 0xee)),
    "hover":    ((0x2e, 0x32, 0x39), (0x63, 0x69, 0x73), (0x3f, 0xd0, 0xc9), (0x6f, 0xf0, 0xe6)),
    "pushed":   ((0x22, 0x24, 0x29), (0x46, 0x4a, 0x52), (0xf0, 0x9a, 0x3e), (0xff, 0xb8, 0x5c)),
    "disabled": ((0x3a, 0x3a, 0x3a), (0x5a, 0x5a, 0x5a), (0x6a, 0x6a, 0x6a), (0x8c, 0x8c, 0x8c)),
}


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def body(u, v, colours):
    """Colour and coverage of the knob body at (u, v) in -1..1."""
    rim, centre, light, _ = colours
    r = math.hypot(u, v)
    if r > 0.96:
        return None
    if r > 0.90:                       # lit rim ring
        return light
    if r > 0.86:
        return rim
    shade = 0.5 + 0.5 * (-(u + v) / 1.4)       # light from the top left
    base = mix(rim, centre, max(0.0, min(1.0, 1.0 - r * 0.9)))
    return mix(base, (255, 255, 255), 0.12 * max(0.0, shade))


def top(u, v, colours):
    """The pointer cap: a flat disc with a pointer line towards the top."""
    pointer = colours[3]
    r = math.hypot(u, v)
    if abs(u) < 0.07 and -0.80 < v < -0.30:
        return pointer
    if r < 0.10:
        return mix(pointer, (0, 0, 0), 0.35)
    return None


def render(size, shape, colours):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    u = ((x + (sx + 0.5) / SUPERSAMPLE) / size) * 2 - 1
                    v = ((y + (sy + 0.5) / SUPERSAMPLE) / size) * 2 - 1
                    c = shape(u, v, colours)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = SUPERSAMPLE * SUPERSAMPLE
            if acc[3] == 0:
                row += bytes(4)
            else:
                row += bytes([int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]),
                              int(255 * acc[3] / n)])
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


for state, colours in STATES.items():
    for layer, shape in (("back", body), ("top", top)):
        for suffix, size in (("", 128), ("-low", 64)):
            with open("knob-%s-%s%s.png" % (layer, state, suffix), "wb") as f:
                f.write(render(size, shape, colours))
