#!/usr/bin/env python3
"""Paints the pictures and masks of scenes/examples/ (standard library only).

    python3 tools/examples/paint_examples.py scenes/examples

Each example gets a picture (picture.png) and greyscale masks (masks/*.png) painted
at the picture's size, as one would paint them over a photo in an image editor: white
where the brush works, black where it does not.
"""
import math
import os
import struct
import sys
import zlib

W, H = 480, 270


def write_png(path, width, height, rows, channels):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    colour = {1: 0, 3: 2}[channels]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def paint(path, fn):
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            row.extend(max(0, min(255, int(c))) for c in fn(x / W, y / H))
        rows.append(row)
    write_png(path, W, H, rows, 3)


def mask(path, fn):
    rows = [[max(0, min(255, int(255 * fn(x / W, y / H)))) for x in range(W)] for y in range(H)]
    write_png(path, W, H, rows, 1)


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def hills(u, base, amp, freq):
    return base + amp * math.sin(u * freq) + amp * 0.4 * math.sin(u * freq * 2.7 + 1.3)


def lake(u, v):
    shore = hills(u, 0.55, 0.03, 7)
    if v < shore - 0.12 + 0.05 * math.sin(u * 5):
        return mix([40, 50, 110], [230, 140, 90], v / 0.5)  # dusk sky
    if v < shore:
        if 0.62 < u < 0.66 and shore - 0.09 < v < shore - 0.05:
            return [255, 220, 120]  # the lit window
        if 0.58 < u < 0.72 and v > shore - 0.11:
            return [60, 45, 40]  # the cabin
        return [30, 55, 35]  # the far shore
    return mix([70, 80, 130], [20, 30, 60], (v - shore) / (1 - shore))  # the water


def mountains(u, v):
    ridge = 0.45 + 0.2 * abs(math.sin(u * 3.3)) - 0.05 * math.sin(u * 17)
    if v < ridge:
        cloud = 0.5 + 0.5 * math.sin(u * 9 + v * 20) * math.sin(u * 4 - v * 7)
        return mix([120, 130, 150], [200, 200, 210], cloud * (1 - v / ridge))
    return mix([70, 80, 90], [40, 60, 45], (v - ridge) / (1 - ridge))


def meadow(u, v):
    if v < 0.45:
        return mix([110, 170, 230], [200, 225, 245], v / 0.45)
    flowers = (math.sin(u * 90) * math.sin(v * 70)) > 0.93
    return [230, 200, 60] if flowers else mix([90, 160, 60], [40, 110, 40], (v - 0.45) / 0.55)


def smooth(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def main(root):
    paint(f"{root}/lake/picture.png", lake)
    mask(f"{root}/lake/masks/water.png",
         lambda u, v: smooth(0.0, 0.02, v - hills(u, 0.55, 0.03, 7)))
    mask(f"{root}/lake/masks/window.png",
         lambda u, v: 1.0 if 0.615 < u < 0.665 and abs(v - (hills(u, 0.55, 0.03, 7) - 0.07)) < 0.03 else 0.0)
    paint(f"{root}/mountains/picture.png", mountains)
    mask(f"{root}/mountains/masks/clouds.png",
         lambda u, v: 1.0 - smooth(-0.06, 0.0, v - (0.45 + 0.2 * abs(math.sin(u * 3.3)) - 0.05 * math.sin(u * 17))))
    paint(f"{root}/meadow/picture.png", meadow)
    mask(f"{root}/meadow/masks/grass.png", lambda u, v: smooth(0.5, 0.6, v))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "scenes/examples")
