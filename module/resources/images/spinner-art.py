#!/usr/bin/env python3
"""Draws the panel's activity spinner as an animated GIF: a ring of eight dots, one lit, that walks round the ring
over eight full-size frames on a transparent background. Run from this folder; writes spinner.gif."""
import math

SIZE = 40
DOTS = 8
RING_RADIUS = 14
DOT_RADIUS = 3.6
# Index 0 is transparent; 1 the unlit dots; 2 the lit dot; 3 the lit dot's glow.
PALETTE = [(0, 0, 0), (0x55, 0x5a, 0x63), (0x3f, 0xd0, 0xc9), (0x2a, 0x7c, 0x78)]
CODE_SIZE = 2


def frame(lit):
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            index = 0
            for dot in range(DOTS):
                angle = 2 * math.pi * dot / DOTS - math.pi / 2
                cx = SIZE / 2 + RING_RADIUS * math.cos(angle)
                cy = SIZE / 2 + RING_RADIUS * math.sin(angle)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if dot == lit and d <= DOT_RADIUS + 1.5:
                    index = 2 if d <= DOT_RADIUS else 3
                elif d <= DOT_RADIUS - 0.5 and index == 0:
                    index = 1
            pixels.append(index)
    return pixels


def lzw(indices):
    """Codes packed least significant bit first; the width grows as a decoder one entry behind expects."""
    clear, end = 1 << CODE_SIZE, (1 << CODE_SIZE) + 1
    width, next_code, table = CODE_SIZE + 1, clear + 2, {}
    out, buffer, count = bytearray(), 0, 0

    def put(code):
        nonlocal buffer, count
        buffer |= code << count
        count += width
        while count >= 8:
            out.append(buffer & 0xFF)
            buffer >>= 8
            count -= 8

    def emit(code):
        nonlocal width
        put(code)
        if next_code > (1 << width) - 1 and width < 12:
            width += 1

    put(clear)
    prefix = None
    for value in indices:
        if prefix is None:
            prefix = value
            continue
        key = (prefix, value)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
        else:
            put(clear)
            table, width, next_code = {}, CODE_SIZE + 1, clear + 2
        prefix = value
    emit(prefix)
    put(end)
    if count:
        out.append(buffer & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\0"


def main():
    gif = bytearray(b"GIF89a")
    gif += SIZE.to_bytes(2, "little") * 2 + bytes([0x80 | (CODE_SIZE - 1), 0, 0])
    for colour in PALETTE:
        gif += bytes(colour)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for lit in range(DOTS):
        gif += b"\x21\xf9\x04\x01\x08\x00\x00\x00"  # transparent index 0
        gif += b"\x2c" + (0).to_bytes(2, "little") * 2 + SIZE.to_bytes(2, "little") * 2 + b"\x00"
        gif += bytes([CODE_SIZE]) + blocks(lzw(frame(lit)))
    gif += b"\x3b"
    with open("spinner.gif", "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
