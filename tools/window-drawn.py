#!/usr/bin/env python3
"""Waits until the top-level window of the display with the given name is mapped and drawn: more than a
few colours in it, where a window that was mapped and never drawn shows one. Exits 0 once it is, 1 when the deadline
passes first. Usage: window-drawn.py <window-name> <deadline-seconds>"""
import collections
import ctypes
import ctypes.util
import re
import subprocess
import sys
import time

ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
Z_PIXMAP = 2


Window = collections.namedtuple("Window", "x y width height")


x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


TREE_LINE = re.compile(r'^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def xwininfo(*arguments):
    try:
        return subprocess.run(["xwininfo", *arguments], capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return ""


def windows_named(text):
    """The viewable top-level windows of that name, as xwininfo lists them (by either name property)."""
    found = []
    for line in xwininfo("-root", "-children").splitlines():
        match = TREE_LINE.match(line)
        if match and match.group(2) == text and "Map State: IsViewable" in xwininfo("-id", match.group(1)):
            width, height, x, y = (int(match.group(i)) for i in range(3, 7))
            found.append(Window(x, y, width, height))
    return found


def colours_in(display, root, window):
    """How many colours a grid of points over the window shows, read from the screen."""
    image = x11.XGetImage(display, root, window.x, window.y, window.width, window.height, ALL_PLANES, Z_PIXMAP)
    if not image:
        return 0
    seen = set()
    for y in range(0, window.height, 7):
        for x in range(0, window.width, 7):
            seen.add(x11.XGetPixel(image, x, y))
    x11.XDestroyImage(image)
    return len(seen)


def main():
    text, deadline = sys.argv[1], time.monotonic() + float(sys.argv[2])
    display = x11.XOpenDisplay(None)
    if not display:
        print("no display")
        return 1
    root = x11.XDefaultRootWindow(display)
    while True:
        x11.XSync(display, 0)
        if any(colours_in(display, root, window) > 4 for window in windows_named(text)):
            return 0
        if time.monotonic() > deadline:
            print("no window named '%s' was drawn" % text)
            return 1
        time.sleep(0.2)


sys.exit(main())
