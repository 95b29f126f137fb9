#!/usr/bin/env python3
"""Draws the vector artwork of the module's displays: the needle meter's dial, the bar meter's groove and lit bar,
the MIDI lamp (lit and dark) and the digit display's background, cells, digits and single bars.
Run from this folder; writes the SVG files named in resources.xml.in."""
import math

SEGMENTS = {  # one cell of 20 x 32: x, y, width, height
    "top": (5, 3, 10, 3), "top-left": (3, 5, 3, 11), "top-right": (14, 5, 3, 11), "middle": (5, 14.5, 10, 3),
    "bottom-left": (3, 16, 3, 11), "bottom-right": (14, 16, 3, 11), "bottom": (5, 26, 10, 3),
}
ORDER = ["top", "top-left", "top-right", "middle", "bottom-left", "bottom-right", "bottom"]
DIGITS = {0: "1110111", 1: "0010010", 2: "1011101", 3: "1011011", 4: "0111010",
          5: "1101011", 6: "1101111", 7: "1010010", 8: "1111111", 9: "1111011"}
LIT, DARK = "#ff6a3a", "#3a1c16"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


def segment(name, colour):
    x, y, w, h = SEGMENTS[name]
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="1.2" fill="{colour}"/>'


def write(name, text):
    with open(name, "w") as f:
        f.write(text)


def cell(lit):
    return svg(20, 32, "".join(segment(s, LIT if s in lit else DARK) for s in ORDER))


def dial():
    pivot_x, pivot_y, parts = 60.0, 86.4, []
    parts.append('<rect x="0.5" y="0.5" width="119" height="71" rx="6" fill="#e9e3d2" stroke="#3a3e46"/>')
    for i in range(11):
        degrees = -50 + i * 10
        a = math.radians(degrees - 90)
        inner, outer = (58 if i % 5 else 54), 66
        colour = "#c0392b" if degrees > 30 else "#2b2b2b"
        parts.append(f'<line x1="{pivot_x + inner * math.cos(a):.2f}" y1="{pivot_y + inner * math.sin(a):.2f}" '
                     f'x2="{pivot_x + outer * math.cos(a):.2f}" y2="{pivot_y + outer * math.sin(a):.2f}" '
                     f'stroke="{colour}" stroke-width="1.5"/>')
    return svg(120, 72, "".join(parts))


def main():
    write("needle-meter-dial.svg", dial())
    write("bar-meter-groove.svg", svg(14, 100, '<rect x="0.5" y="0.5" width="13" height="99" rx="2" '
                                              'fill="#16181c" stroke="#3a3e46"/>'))
    write("bar-meter-lit.svg", svg(14, 100,
                                   '<defs><linearGradient id="g" x1="0" y1="1" x2="0" y2="0">'
                                   '<stop offset="0" stop-color="#2fb5ad"/><stop offset="0.7" stop-color="#f5d000"/>'
                                   '<stop offset="1" stop-color="#e23b2e"/></linearGradient></defs>'
                                   '<rect x="2" y="2" width="10" height="96" rx="1" fill="url(#g)"/>'))
    write("led-lit.svg", svg(16, 16, '<circle cx="8" cy="8" r="7" fill="#ff3b2e" stroke="#1c1c1c"/>'
                                     '<circle cx="6" cy="6" r="2" fill="#ffb0a0"/>'))
    write("led-dark.svg", svg(16, 16, '<circle cx="8" cy="8" r="7" fill="#4a1510" stroke="#1c1c1c"/>'))
    write("digits-back.svg", svg(64, 36, '<rect x="0.5" y="0.5" width="63" height="35" rx="3" fill="#16181c" '
                                         'stroke="#3a3e46"/>'))
    write("digit-off.svg", cell(set()))
    for digit, bits in DIGITS.items():
        write(f"digit-{digit}.svg", cell({ORDER[i] for i, bit in enumerate(bits) if bit == "1"}))
    for name in ORDER:
        write(f"digit-bar-{name}.svg", svg(20, 32, segment(name, LIT)))


if __name__ == "__main__":
    main()
