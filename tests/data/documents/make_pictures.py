#!/usr/bin/env python3
"""Writes the small test pictures of the render fixtures (PNG, standard library only).

    python3 tests/data/documents/make_pictures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def dawn(x, y):
    # A warm sky over a dark hill, a sun at the upper left.
    t = y / 89
    r, g, b = 250 - 120 * t, 170 - 90 * t, 90 + 60 * t
    if math.hypot(x - 40, y - 25) < 10:
        r, g, b = 255, 240, 180
    if y > 60 + 8 * math.sin(x / 20):
        r, g, b = 40, 60, 30
    return bytes(int(max(0, min(255, c))) for c in (r, g, b))


def night(x, y):
    # A blue night over water with a moon at the upper right.
    t = y / 89
    r, g, b = 10 + 20 * t, 20 + 40 * t, 60 + 80 * t
    if math.hypot(x - 120, y - 20) < 8:
        r, g, b = 230, 230, 210
    if y > 55:
        r, g, b = 15, 40 + (x % 7) * 3, 90
    return bytes(int(max(0, min(255, c))) for c in (r, g, b))


if __name__ == "__main__":
    write_png(os.path.join(HERE, "assets", "dawn.png"), 160, 90, dawn)
    write_png(os.path.join(HERE, "assets", "night.png"), 160, 90, night)
