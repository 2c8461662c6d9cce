#!/usr/bin/env python3
"""Draws the About window's background (310 x 250 PNG) with nothing but the standard library.

Run from this folder to rebuild about.png: python3 make_about_png.py
"""
import math
import struct
import zlib

W, H = 310, 250


def pixel(x, y):
    # Night-blue to deep-teal diagonal gradient.
    t = (x / W + y / H) / 2
    r, g, b = 16 + 10 * t, 32 + 70 * t, 72 + 60 * t
    # Two soft rings in the top right corner, like ripples on a tarn.
    for cx, cy, rad in ((262, 34, 58), (262, 34, 34)):
        d = abs(math.hypot(x - cx, y - cy) - rad)
        if d < 3:
            k = (3 - d) / 3 * 0.45
            r, g, b = r + (190 - r) * k, g + (220 - g) * k, b + (235 - b) * k
    # A pale band along the bottom edge.
    if y >= H - 6:
        r, g, b = r + 40, g + 60, b + 60
    return bytes(min(255, int(v)) for v in (r, g, b))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(W)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open("about.png", "wb") as f:
    f.write(png)
